// Case folding of names, eight bytes at a time.
//
// Names compare and hash as their bytes with A-Z folded to a-z (no locale).
// Folding a whole word in a few arithmetic steps, instead of a byte at a
// time, is what keeps comparing and hashing long names cheap: names of one
// area share long prefixes, which every comparison walks.
#ifndef QORTREE_SRC_NODE_KEY_FOLDING_H_
#define QORTREE_SRC_NODE_KEY_FOLDING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// The eight bytes at `bytes`, in memory order from the low byte on a
// little-endian machine. REQUIRES: all eight are readable.
inline std::uint64_t LoadWord(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// `word` with each byte in A-Z folded to a-z and every other byte as it is.
// Per byte: the low seven bits plus an offset set the byte's top bit exactly
// when they reach 'A' (or pass 'Z'); no sum carries into the next byte. A
// byte with its own top bit set is no letter. The letter's top-bit mark,
// shifted down by two, is the 0x20 that makes it lower case.
inline std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  const std::uint64_t low = word & ~kTopBits;
  const std::uint64_t fromA = low + kOnes * (0x80 - 'A');
  const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t upper = fromA & ~pastZ & ~word & kTopBits;
  return word | (upper >> 2);
}

// The first byte of `a` (in memory order) minus the byte of `b` at the same
// place, as unsigned values. REQUIRES: a != b.
inline int FirstDifference(std::uint64_t a, std::uint64_t b) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Memory order is significance order from the low byte up.
  const int shift = __builtin_ctzll(a ^ b) & ~7;
  return static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
#else
  unsigned char first[sizeof a];
  unsigned char second[sizeof b];
  std::memcpy(first, &a, sizeof a);
  std::memcpy(second, &b, sizeof b);
  std::size_t at = 0;
  while (first[at] == second[at]) ++at;
  return static_cast<int>(first[at]) - static_cast<int>(second[at]);
#endif
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_NODE_KEY_FOLDING_H_
