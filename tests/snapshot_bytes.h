// A snapshot in memory, for the snapshot tests: the bytes Save hands to its
// writer, appended in order.
#ifndef QORTREE_TESTS_SNAPSHOT_BYTES_H_
#define QORTREE_TESTS_SNAPSHOT_BYTES_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "qortree/obj_tree.h"

namespace snapshot_bytes {

using Bytes = std::vector<unsigned char>;

// A QORSnapshotWriter appending to the Bytes at `context`.
inline int AppendTo(const void* bytes, std::size_t size, void* context) {
  const unsigned char* begin = static_cast<const unsigned char*>(bytes);
  static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), begin, begin + size);
  return 1;
}

// The snapshot of `tree`; a failed save fails the test.
inline Bytes SaveToMemory(const CQORObjTree& tree) {
  Bytes bytes;
  EXPECT_EQ(tree.Save(AppendTo, &bytes), 1);
  return bytes;
}

}  // namespace snapshot_bytes

#endif  // QORTREE_TESTS_SNAPSHOT_BYTES_H_
