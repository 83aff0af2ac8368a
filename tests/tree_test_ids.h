// Test support: ids wider than 32 bits.
//
// Ids are `unsigned long`: 64 bits on Linux, 32 bits on Windows, where the
// suite also runs. Where the type is wide, an id of 2^32 + n must find
// nothing, never the object of its low 32 bits n. Where it is 32 bits no such
// id can be passed, so there is nothing to test and the list is empty.
#ifndef QORTREE_TESTS_TREE_TEST_IDS_H_
#define QORTREE_TESTS_TREE_TEST_IDS_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

// For each value n, the value 2^32 + n, when unsigned long can hold it.
inline std::vector<unsigned long> Above32Bits(std::initializer_list<unsigned long> values) {
  std::vector<unsigned long> wide;
  if (sizeof(unsigned long) <= sizeof(std::uint32_t)) return wide;
  for (unsigned long value : values) {
    const std::uint64_t aliased = (std::uint64_t{1} << 32) + value;
    wide.push_back(static_cast<unsigned long>(aliased));
  }
  return wide;
}

#endif  // QORTREE_TESTS_TREE_TEST_IDS_H_
