/*
 * Checks that the umbrella header alone provides a usable CIdList, initially empty.
 */
#include <gtest/gtest.h>

#include "qortree.h"

TEST(UmbrellaHeader, BringsInTheWholeApi) {
  CIdList list;
  EXPECT_EQ(list.IsEmpty(), 1);
}
