// The snapshot checksums as docs/format.md describes them, written apart from
// the library's own code: the tests check the files the library writes
// against them, and the tests and the fuzzer sign the files they make.
#ifndef QORTREE_TESTS_SNAPSHOT_CHECKSUMS_H_
#define QORTREE_TESTS_SNAPSHOT_CHECKSUMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapshot_checksums {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kChecksumOffset = 24;
constexpr std::uint64_t kBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

// The first format's checksum: FNV-1a 64, byte by byte.
inline std::uint64_t ByteChecksum(const unsigned char* bytes, std::size_t size) {
  std::uint64_t hash = kBasis;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kPrime;
  return hash;
}

// The second format's checksum: the bytes as little-endian 8-byte words (the
// last padded with zero bytes), word i folded into lane i mod 4, then the four
// lanes into one.
inline std::uint64_t LaneChecksum(const unsigned char* bytes, std::size_t size) {
  std::uint64_t lanes[4] = {kBasis, kBasis, kBasis, kBasis};
  for (std::size_t i = 0; 8 * i < size; ++i) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 8 && 8 * i + b < size; ++b) {
      word |= std::uint64_t{bytes[8 * i + b]} << (8 * b);
    }
    lanes[i % 4] = (lanes[i % 4] ^ word) * kPrime;
  }
  std::uint64_t hash = kBasis;
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * kPrime;
  return hash;
}

// The checksum that belongs in a whole file of `size` bytes (header
// included), over its checked bytes: the header before the checksum field,
// then the content. Of the first format when `firstFormat`, else of the
// second. REQUIRES: size >= kHeaderSize.
inline std::uint64_t FileChecksum(const unsigned char* file, std::size_t size, bool firstFormat) {
  std::vector<unsigned char> checked(file, file + kChecksumOffset);
  checked.insert(checked.end(), file + kHeaderSize, file + size);
  return firstFormat ? ByteChecksum(checked.data(), checked.size())
                     : LaneChecksum(checked.data(), checked.size());
}

// The checksum field of a file's header.
inline std::uint64_t WrittenChecksum(const unsigned char* file) {
  std::uint64_t value = 0;
  for (std::size_t b = 0; b < 8; ++b) value |= std::uint64_t{file[kChecksumOffset + b]} << (8 * b);
  return value;
}

// Whether a whole file of the third format (the checksum its last 8 bytes,
// over every byte before them) carries the right checksum.
inline bool StreamedChecksumHolds(const unsigned char* file, std::size_t size) {
  if (size < 8) return false;
  std::uint64_t written = 0;
  for (std::size_t b = 0; b < 8; ++b) written |= std::uint64_t{file[size - 8 + b]} << (8 * b);
  return written == LaneChecksum(file, size - 8);
}

// Makes a whole file of the third format consistent: its content length
// (the 8 bytes before the checksum) the bytes between its 16-byte header and
// that field, its last 8 bytes the checksum of every byte before them.
// REQUIRES: size >= 36.
inline void SignStreamed(unsigned char* file, std::size_t size) {
  const std::uint64_t length = size - 32;
  for (std::size_t b = 0; b < 8; ++b)
    file[size - 16 + b] = static_cast<unsigned char>(length >> (8 * b));
  const std::uint64_t hash = LaneChecksum(file, size - 8);
  for (std::size_t b = 0; b < 8; ++b)
    file[size - 8 + b] = static_cast<unsigned char>(hash >> (8 * b));
}

// Writes FileChecksum into the checksum field of the `size` bytes of a file.
// REQUIRES: size >= kHeaderSize.
inline void Sign(unsigned char* file, std::size_t size, bool firstFormat) {
  const std::uint64_t hash = FileChecksum(file, size, firstFormat);
  for (std::size_t b = 0; b < 8; ++b) {
    file[kChecksumOffset + b] = static_cast<unsigned char>(hash >> (8 * b));
  }
}

}  // namespace snapshot_checksums

#endif  // QORTREE_TESTS_SNAPSHOT_CHECKSUMS_H_
