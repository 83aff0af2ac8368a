// The snapshot file's constants and byte codec, shared by the writer and the
// reader. Not part of the public API; docs/format.md describes the format.
#ifndef QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_
#define QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace qortree_snapshot {

// ---- The header ----------------------------------------------------------------
// magic (8 bytes), format version (u32), library version (u32), content length
// (u64), checksum (u64), then the content.

constexpr unsigned char kMagic[8] = {0x89, 'Q', 'O', 'R', 'S', 'N', 'A', 'P'};
// The version this library writes. It reads that one and the first, which
// differs only in its checksum (Fnv1a over bytes instead of Checksum).
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::uint32_t kFirstFormatVersion = 1;
constexpr std::size_t kHeaderSize = 32;
// The checksum covers the header before its own field and then the content.
constexpr std::size_t kChecksumOffset = 24;

// The version of the library that writes, as major << 16 | minor << 8 | patch.
#ifndef QORTREE_LIBRARY_VERSION
#define QORTREE_LIBRARY_VERSION 0
#endif
constexpr std::uint32_t kLibraryVersion = QORTREE_LIBRARY_VERSION;

// ---- The sections of the content -----------------------------------------------
// Each section: tag (1 byte), payload length (varint), payload. The four
// required sections come first, in this order. A later section whose tag has
// the high bit set is optional: a reader that does not know it skips it. Any
// other tag that a reader does not know makes the file invalid for it.
enum SectionTag : unsigned char {
  kNodesSection = 1,
  kIdTablesSection = 2,
  kLinksSection = 3,
  kCompMapSection = 4,
  // What components filed in the component map where that differs from what
  // their nodes hold (the key filed under, the display text filed, or that
  // nothing was filed). Follows the component map section, and only when
  // some component has such a record.
  kComponentFilingsSection = 5,
  kOptionalSectionBit = 0x80
};

// Text fields after a node's name: absent is written as length 0, a text of
// n bytes as n + 1, so that an empty text and no text stay apart.
constexpr std::size_t kOptionalTextCount = 4;  // display name, model, config, source

// The fewest bytes each record can take, for bounding counts by the bytes
// that are left: a crafted count cannot make a large allocation.
// kind 1, id 4, parent 1, name 1, four texts 1 each, origin 1, host value 8.
constexpr std::size_t kMinNodeRecord = 20;
constexpr std::size_t kFreeIdRecord = 4;
constexpr std::size_t kLinkRecord = 8;
// key length 1, key byte 1, text count 1.
constexpr std::size_t kMinMapKeyRecord = 3;
// text length 1, text byte 1.
constexpr std::size_t kMinMapTextRecord = 2;
// component id 4, flags 1.
constexpr std::size_t kMinFilingRecord = 5;
// The flags of a filing record: which of its fields follow.
constexpr unsigned kFilingUnfiled = 1;  // the add filed nothing
constexpr unsigned kFilingKey = 2;      // the key filed under follows
constexpr unsigned kFilingDisplay = 4;  // the display text filed follows
constexpr unsigned kFilingFlags = kFilingUnfiled | kFilingKey | kFilingDisplay;

// FNV-1a, 64 bits: offset basis and prime.
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The checksum of format version 1: FNV-1a over bytes, one multiplication
// a byte, each waiting on the one before.
inline std::uint64_t Fnv1a(std::uint64_t hash, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// The checksum of format version 2 over the header's first kChecksumOffset
// bytes followed by the `length` bytes of the content, as docs/format.md
// gives it: the checked bytes as little-endian 8-byte words (the last one
// padded with zero bytes), word i folded FNV-style into lane i mod 4, then the
// four lanes folded into one. The lanes do not wait on one another, so the
// checksum runs at memory speed; each step is a bijection of its lane, so a
// change of any one word (any bit) changes the result.
inline std::uint64_t Checksum(const unsigned char* header, const unsigned char* content,
                              std::size_t length) {
  static_assert(kChecksumOffset % 32 == 24, "the header leaves the content at lane 3");
  std::uint64_t lanes[4] = {kFnvBasis, kFnvBasis, kFnvBasis, kFnvBasis};
  const auto word = [](const unsigned char* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
  };
  for (std::size_t i = 0; i < kChecksumOffset / 8; ++i) {
    lanes[i] = (lanes[i] ^ word(header + 8 * i, 8)) * kFnvPrime;
  }
  // The content's word j goes to lane (3 + j) mod 4: first lane 3, then four
  // at a time from lane 0.
  std::size_t at = 0;
  if (length >= 8) {
    lanes[3] = (lanes[3] ^ word(content, 8)) * kFnvPrime;
    at = 8;
  }
  for (; length - at >= 32; at += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      lanes[lane] = (lanes[lane] ^ word(content + at + 8 * lane, 8)) * kFnvPrime;
    }
  }
  // The words left, the last of them partial, in the lanes they fall to.
  std::size_t lane = at == 0 ? 3 : 0;
  for (; at < length; at += 8, lane = (lane + 1) % 4) {
    const std::size_t size = length - at < 8 ? length - at : 8;
    lanes[lane] = (lanes[lane] ^ word(content + at, size)) * kFnvPrime;
  }
  std::uint64_t hash = kFnvBasis;
  for (const std::uint64_t value : lanes) hash = (hash ^ value) * kFnvPrime;
  return hash;
}

// ---- Writing ---------------------------------------------------------------------

// The bytes a varint of `value` takes.
inline std::size_t VarintSize(std::uint64_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}
// The bytes a text of `length` bytes takes, its length included.
inline std::size_t TextSize(std::size_t length) {
  return VarintSize(length) + length;
}
// The bytes an optional text takes (see OptionalText).
inline std::size_t OptionalTextSize(const char* text) {
  return text == nullptr ? 1 : TextSize(std::strlen(text) + 1) - 1;
}

// Appends little-endian integers, varints and texts to a growing buffer of
// its own. The buffer is not cleared before it is written (writing is the
// only use of its bytes), and it grows by doubling unless Reserve made room
// first: a writer that knows its size allocates once.
class ByteWriter {
 public:
  ByteWriter() = default;
  ~ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ByteWriter(ByteWriter&&) = delete;
  ByteWriter& operator=(ByteWriter&&) = delete;

  const unsigned char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  // Makes room for `more` bytes beyond those written, so that writing them
  // moves nothing.
  void Reserve(std::size_t more) {
    if (more > capacity_ - size_) Grow(size_ + more);
  }

  void U8(unsigned value) {
    Reserve(1);
    data_[size_++] = static_cast<unsigned char>(value);
  }
  void U32(std::uint32_t value) { Fixed(value, 4); }
  void U64(std::uint64_t value) { Fixed(value, 8); }
  // LEB128: seven bits a byte, low bits first, the high bit set on every
  // byte but the last.
  void Varint(std::uint64_t value) {
    Reserve(kMaxVarint);
    unsigned char* at = data_.get() + size_;
    while (value >= 0x80) {
      *at++ = static_cast<unsigned char>(value | 0x80);
      value >>= 7;
    }
    *at++ = static_cast<unsigned char>(value);
    size_ = static_cast<std::size_t>(at - data_.get());
  }
  // A text of a known length, with that length first.
  void Text(const char* text, std::size_t length) {
    Varint(length);
    Raw(text, length);
  }
  void Text(const char* text) { Text(text, std::strlen(text)); }
  // An optional text: length + 1, or 0 for none.
  void OptionalText(const char* text) {
    if (text == nullptr) {
      Varint(0);
      return;
    }
    const std::size_t length = std::strlen(text);
    Varint(std::uint64_t{length} + 1);
    Raw(text, length);
  }
  void Raw(const void* data, std::size_t size) {
    if (size == 0) return;
    Reserve(size);
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
  }
  // Writes `value` over the 8 bytes at `offset`, written before.
  void PatchU64(std::size_t offset, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
      data_[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
  }

 private:
  static constexpr std::size_t kMaxVarint = 10;  // bytes of a 64-bit value

  void Fixed(std::uint64_t value, int bytes) {
    Reserve(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) data_[size_++] = static_cast<unsigned char>(value >> (8 * i));
  }
  // A buffer of at least `needed` bytes, twice the old one at least, with
  // the bytes written so far.
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 256 ? 256 : 2 * capacity_;
    if (capacity < needed) capacity = needed;
    std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// ---- Reading ---------------------------------------------------------------------

// Reads from a bounded range of bytes. Every read checks the bytes left
// first and returns false, reading nothing, when they do not suffice; the
// reader never looks past its end.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, std::size_t size) : at_(data), end_(data + size) {}

  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
  bool AtEnd() const { return at_ == end_; }

  bool U8(unsigned& value) {
    if (Left() < 1) return false;
    value = *at_++;
    return true;
  }
  bool U32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!Fixed(wide, 4)) return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool U64(std::uint64_t& value) { return Fixed(value, 8); }
  // A LEB128 value of at most 64 bits; a longer or overflowing one is
  // refused.
  bool Varint(std::uint64_t& value) {
    std::uint64_t result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      unsigned byte = 0;
      if (!U8(byte)) return false;
      const std::uint64_t bits = byte & 0x7F;
      if (shift == 63 && bits > 1) return false;
      result |= bits << shift;
      if ((byte & 0x80) == 0) {
        value = result;
        return true;
      }
    }
    return false;
  }
  // A count of records of at least `minRecord` bytes each, which the bytes
  // left must be able to hold.
  bool Count(std::size_t& count, std::size_t minRecord) {
    std::uint64_t value = 0;
    if (!Varint(value) || value > Left() / minRecord) return false;
    count = static_cast<std::size_t>(value);
    return true;
  }
  // `size` bytes in place: `bytes` points into the reader's range.
  bool Bytes(const unsigned char*& bytes, std::size_t size) {
    if (Left() < size) return false;
    bytes = at_;
    at_ += size;
    return true;
  }
  // A length-prefixed text in place, which must hold no NUL (it becomes a C
  // text).
  bool Text(const char*& text, std::size_t& length) {
    std::uint64_t value = 0;
    if (!Varint(value) || value > Left()) return false;
    return Place(text, length, static_cast<std::size_t>(value));
  }
  // An optional text (see OptionalText); `present` tells whether it is
  // there.
  bool OptionalText(const char*& text, std::size_t& length, bool& present) {
    std::uint64_t value = 0;
    if (!Varint(value) || value > std::uint64_t{Left()} + 1) return false;
    present = value != 0;
    if (!present) {
      text = nullptr;
      length = 0;
      return true;
    }
    return Place(text, length, static_cast<std::size_t>(value - 1));
  }

 private:
  bool Fixed(std::uint64_t& value, int bytes) {
    if (Left() < static_cast<std::size_t>(bytes)) return false;
    std::uint64_t result = 0;
    for (int i = 0; i < bytes; ++i) result |= std::uint64_t{at_[i]} << (8 * i);
    at_ += bytes;
    value = result;
    return true;
  }
  bool Place(const char*& text, std::size_t& length, std::size_t size) {
    if (size != 0 && std::memchr(at_, 0, size) != nullptr) return false;
    text = reinterpret_cast<const char*>(at_);
    length = size;
    at_ += size;
    return true;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

}  // namespace qortree_snapshot

#endif  // QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_
