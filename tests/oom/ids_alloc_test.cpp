// Id tables with an allocation of a growth step or of a copy failing:
// std::bad_alloc reaches the caller and the table is exactly as it was (the
// same slots, high-water mark, free list and so the same next id), and the
// same call then succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "id_free_list.h"
#include "oom/alloc_hook.h"
#include "qortree/id_based.h"
#include "qortree/id_pointers.h"
#include "talista/id_list.h"

namespace {

constexpr std::uint32_t kFirst = 10001;
constexpr std::uint32_t kLast = 50000;

// What a caller can see of a table.
struct Seen {
  std::uint32_t capacity;
  std::uint32_t topIndex;
  CIdBased* const* slots;
  std::vector<std::uint64_t> freeList;
  std::vector<CIdBased*> items;

  explicit Seen(const CIdPointers& table)
      : capacity(table.Capacity()),
        topIndex(table.TopIndex()),
        slots(table.Slots()),
        freeList(FreeList(table)) {
    for (std::uint32_t i = 0; i < table.TopIndex(); ++i) items.push_back(table.GetItemAt(i));
  }
  bool operator==(const Seen& other) const {
    return capacity == other.capacity && topIndex == other.topIndex && slots == other.slots &&
           freeList == other.freeList && items == other.items;
  }
};

// The steps of the source range (40000 ids, steps of 4096): the first array,
// the second (twice the first), one that passes the array's room and makes
// it twice as large, one within that room, the one that makes room for the
// rest of the range (cut to its size), and the last step, within it. Each
// hands out `before` ids, releases and takes back one so that the free list
// has been used, and then grows.
struct GrowthCase {
  const char* name;
  std::uint32_t before;    // ids handed out before the step
  std::uint32_t capacity;  // the capacity the step makes
  bool allocates;          // whether the step enlarges the arrays
};

void PrintTo(const GrowthCase& step, std::ostream* out) {
  *out << step.name;
}

class IdGrowthAllocationTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(IdGrowthAllocationTest, FailedStepLeavesTheTableAsItWas) {
  const GrowthCase& step = GetParam();
  CIdPointers table(kFirst, kLast);
  std::vector<CIdBased> objects(step.before + 1);
  for (std::uint32_t i = 0; i < step.before; ++i) ASSERT_EQ(table.AllocateId(&objects[i]), 1);
  ASSERT_EQ(table.Capacity(), step.before);
  // A table with a released id takes that id without growing.
  if (step.before != 0) {
    ASSERT_EQ(table.ReleaseId(kFirst), 1);
    ASSERT_EQ(table.AllocateId(&objects[0]), 1);
    ASSERT_EQ(table.Capacity(), step.before);
  }
  const Seen before(table);

  // The step allocates the new slots, then their release marks: each of
  // them failing leaves everything as it was.
  for (long k = 1;; ++k) {
    SCOPED_TRACE(k);
    CIdBased& object = objects[step.before];
    object.SetId(7);
    oom::Arm(k);
    int allocated = 0;
    bool threw = false;
    try {
      allocated = table.AllocateId(&object);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = oom::Disarm();
    ASSERT_EQ(threw, failed);
    if (!failed) {
      ASSERT_EQ(allocated, 1);
      EXPECT_EQ(object.Id(), kFirst + step.before);
      EXPECT_EQ(table.Capacity(), step.capacity);
      EXPECT_EQ(table.GetItem(kFirst + step.before), &object);
      if (step.allocates) {
        EXPECT_GE(k, 3) << "a step that enlarges makes two arrays";
      } else {
        EXPECT_EQ(k, 1) << "a step within the room allocates nothing";
        EXPECT_EQ(table.Slots(), before.slots);
      }
      break;
    }
    EXPECT_EQ(object.Id(), 7u);
    EXPECT_TRUE(Seen(table) == before);
  }
  for (std::uint32_t i = 0; i < step.before; ++i) ASSERT_EQ(table.GetItem(kFirst + i), &objects[i]);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfStep, IdGrowthAllocationTest,
                         ::testing::Values(GrowthCase{"first", 0, 4096, true},
                                           GrowthCase{"second", 4096, 8192, true},
                                           GrowthCase{"doubling", 8192, 12288, true},
                                           GrowthCase{"within_the_room", 12288, 16384, false},
                                           GrowthCase{"cut_to_the_range", 32768, 36864, true},
                                           GrowthCase{"last_within_the_room", 36864, 40000, false}),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) {
                           return std::string(info.param.name);
                         });

// A copy or an assignment whose allocation fails leaks nothing (the
// sanitizer run checks) and leaves the target as it was.
TEST(IdTableCopyAllocationTest, FailedAssignmentLeavesTheTargetAsItWas) {
  CIdPointers original(kFirst, kLast);
  std::vector<CIdBased> objects(100);
  for (CIdBased& object : objects) ASSERT_EQ(original.AllocateId(&object), 1);
  ASSERT_EQ(original.ReleaseId(kFirst + 50), 1);
  CIdPointers target(kFirst, kLast);
  CIdBased kept;
  ASSERT_EQ(target.AllocateId(&kept), 1);
  const Seen before(target);
  for (long k = 1;; ++k) {
    SCOPED_TRACE(k);
    oom::Arm(k);
    bool threw = false;
    try {
      target = original;
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = oom::Disarm();
    ASSERT_EQ(threw, failed);
    if (!failed) break;
    EXPECT_TRUE(Seen(target) == before);
  }
  EXPECT_TRUE(Seen(target).items == Seen(original).items);
  EXPECT_EQ(FreeList(target), FreeList(original));
}

}  // namespace
