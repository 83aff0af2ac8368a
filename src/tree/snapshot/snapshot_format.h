// The snapshot file's constants and byte codec, shared by the writer and the
// reader. Not part of the public API; docs/format.md describes the format.
#ifndef QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_
#define QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_snapshot {

// ---- The header and trailer ------------------------------------------------------
// Versions 1 and 2: magic (8 bytes), format version (u32), library version
// (u32), content length (u64), checksum (u64), then the content, a sequence
// of sections each with its tag and length before its payload.
// Version 3, written as it is made: magic, format version, library version,
// then the sections' payloads one after another, then their table (tag and
// length of each), the section count (u32), the length of all that (u64) and
// the checksum of every byte before it (u64).

constexpr unsigned char kMagic[8] = {0x89, 'Q', 'O', 'R', 'S', 'N', 'A', 'P'};
// The version this library writes. It reads that one and the two before.
constexpr std::uint32_t kFormatVersion = 3;
// The last version with its length and checksum in the header; the first
// differs from it only in its checksum (Fnv1a over bytes instead of Checksum).
constexpr std::uint32_t kHeaderedFormatVersion = 2;
constexpr std::uint32_t kFirstFormatVersion = 1;
constexpr std::size_t kHeaderSize = 32;
// Where the header's fields after the magic number stand.
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kLibraryOffset = 12;
constexpr std::size_t kLengthOffset = 16;
// The checksum covers the header before its own field and then the content.
constexpr std::size_t kChecksumOffset = 24;
// Version 3: the header ends after the library version; the trailer holds
// the section count, the content length and the checksum; each entry of
// the section table a tag (u8) and a payload length (u64).
constexpr std::size_t kStreamedHeaderSize = 16;
constexpr std::size_t kTrailerSize = 4 + 8 + 8;
constexpr std::size_t kSectionEntrySize = 1 + 8;
// The fewest bytes of a version 3 file: its header and trailer.
constexpr std::size_t kMinStreamedFile = kStreamedHeaderSize + kTrailerSize;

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

// Text fields after a node's name (the node's text-field list after the
// name: display name, model, config, source): absent is written as length 0,
// a text of n bytes as n + 1, so that an empty text and no text stay apart.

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

// The checksum of format version 2, taken over the checked bytes as they
// come (the header's first kChecksumOffset bytes, then the content, in
// pieces of any size), as docs/format.md gives it: the checked bytes as
// little-endian 8-byte words (the last one padded with zero bytes), word i
// folded FNV-style into lane i mod 4, then the four lanes folded into one.
// The lanes do not wait on one another, so the checksum runs at memory
// speed; each step is a bijection of its lane, so a change of any one word
// (any bit) changes the result.
class ChecksumStream {
 public:
  void Update(const unsigned char* bytes, std::size_t size) {
    // First complete a word left partial by the previous piece.
    while (pendingSize_ != 0 && size != 0) {
      pending_ |= std::uint64_t{*bytes++} << (8 * pendingSize_++);
      --size;
      if (pendingSize_ == 8) FoldPending();
    }
    // Whole words up to lane 0, then four at a time, then the rest.
    for (; lane_ != 0 && size >= 8; bytes += 8, size -= 8) Fold(Word(bytes));
    for (; size >= 32; bytes += 32, size -= 32) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        lanes_[lane] = (lanes_[lane] ^ Word(bytes + 8 * lane)) * kFnvPrime;
      }
    }
    for (; size >= 8; bytes += 8, size -= 8) Fold(Word(bytes));
    for (; size != 0; --size) pending_ |= std::uint64_t{*bytes++} << (8 * pendingSize_++);
  }

  // The checksum of everything given so far.
  std::uint64_t Finish() const {
    ChecksumStream last = *this;
    if (last.pendingSize_ != 0) last.FoldPending();
    std::uint64_t hash = kFnvBasis;
    for (const std::uint64_t value : last.lanes_) hash = (hash ^ value) * kFnvPrime;
    return hash;
  }

 private:
  static std::uint64_t Word(const unsigned char* at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
  }
  void Fold(std::uint64_t word) {
    lanes_[lane_] = (lanes_[lane_] ^ word) * kFnvPrime;
    lane_ = (lane_ + 1) % 4;
  }
  void FoldPending() {
    Fold(pending_);
    pending_ = 0;
    pendingSize_ = 0;
  }

  std::uint64_t lanes_[4] = {kFnvBasis, kFnvBasis, kFnvBasis, kFnvBasis};
  std::size_t lane_ = 0;       // the lane of the next whole word
  std::uint64_t pending_ = 0;  // the bytes of a partial word, low bytes first
  std::size_t pendingSize_ = 0;
};

// The checksum of format version 2 over the header's first kChecksumOffset
// bytes followed by the `length` bytes of the content.
inline std::uint64_t Checksum(const unsigned char* header, const unsigned char* content,
                              std::size_t length) {
  ChecksumStream stream;
  stream.Update(header, kChecksumOffset);
  stream.Update(content, length);
  return stream.Finish();
}

// ---- Writing ---------------------------------------------------------------------

// The most bytes a varint (below) takes: a 64-bit value, seven bits a byte.
constexpr std::size_t kMaxVarint = 10;

// Writes `value` at `at` as a varint, LEB128: seven bits a byte, low bits
// first, the high bit set on every byte but the last. Gives the bytes
// written. REQUIRES: room for kMaxVarint bytes at `at`.
inline std::size_t PutVarint(unsigned char* at, std::uint64_t value) {
  std::size_t size = 0;
  for (; value >= 0x80; value >>= 7) at[size++] = static_cast<unsigned char>(value | 0x80);
  at[size++] = static_cast<unsigned char>(value);
  return size;
}

// Writes the low `bytes` bytes of `value` at `at`, little-endian.
inline void PutLittleEndian(unsigned char* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Appends little-endian integers, varints and texts to a buffer of fixed
// size, which goes out (with the checksum taken over it) whenever it is
// full, and once more at Flush: what is written takes no more memory than
// the buffer, whatever its size. A text longer than the buffer goes out on
// its own. Once the output has failed, nothing more goes out.
class StreamWriter {
 public:
  // Takes (bytes, size) and gives false when they could not go out.
  using Output = bool (*)(const unsigned char* bytes, std::size_t size, void* context);
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  StreamWriter(Output output, void* context)
      : buffer_(new unsigned char[kBufferSize]),
        at_(buffer_.get()),
        end_(buffer_.get() + kBufferSize),
        output_(output),
        context_(context) {}
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  ~StreamWriter() = default;

  // The bytes written so far.
  std::uint64_t Size() const { return sent_ + static_cast<std::size_t>(at_ - buffer_.get()); }
  // False once the output has failed.
  bool Good() const { return good_; }
  // The checksum of everything written so far.
  std::uint64_t Checksum() {
    Flush();
    return checksum_.Finish();
  }
  // Hands on what the buffer holds.
  void Flush() {
    const std::size_t size = static_cast<std::size_t>(at_ - buffer_.get());
    at_ = buffer_.get();
    Send(buffer_.get(), size);
  }

  void U8(unsigned value) {
    Reserve(1);
    *at_++ = static_cast<unsigned char>(value);
  }
  void U32(std::uint32_t value) { Fixed(value, 4); }
  void U64(std::uint64_t value) { Fixed(value, 8); }
  void Varint(std::uint64_t value) {
    Reserve(kMaxVarint);
    at_ += PutVarint(at_, value);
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
    if (size > kBufferSize) {
      Flush();
      Send(static_cast<const unsigned char*>(data), size);
      return;
    }
    if (size == 0) return;
    Reserve(size);
    std::memcpy(at_, data, size);
    at_ += size;
  }

 private:
  void Reserve(std::size_t more) {
    if (more > static_cast<std::size_t>(end_ - at_)) Flush();
  }
  void Fixed(std::uint64_t value, std::size_t bytes) {
    Reserve(bytes);
    PutLittleEndian(at_, value, bytes);
    at_ += bytes;
  }
  void Send(const unsigned char* bytes, std::size_t size) {
    if (size == 0) return;
    sent_ += size;
    checksum_.Update(bytes, size);
    if (good_) good_ = output_(bytes, size, context_);
  }

  std::unique_ptr<unsigned char[]> buffer_;
  unsigned char* at_;
  unsigned char* end_;
  Output output_;
  void* context_;
  std::uint64_t sent_ = 0;
  ChecksumStream checksum_;
  bool good_ = true;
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
  // Reads of bytes the caller has found there already (records counted by
  // Count against the bytes left, entries of a table whose size was
  // checked): none can fall short, which debug builds assert.
  unsigned KnownU8() {
    unsigned value = 0;
    const bool read = U8(value);
    assert(read && "the caller found the byte there");
    static_cast<void>(read);
    return value;
  }
  std::uint32_t KnownU32() {
    std::uint32_t value = 0;
    const bool read = U32(value);
    assert(read && "the caller found the four bytes there");
    static_cast<void>(read);
    return value;
  }
  std::uint64_t KnownU64() {
    std::uint64_t value = 0;
    const bool read = U64(value);
    assert(read && "the caller found the eight bytes there");
    static_cast<void>(read);
    return value;
  }
  const unsigned char* KnownBytes(std::size_t size) {
    const unsigned char* bytes = nullptr;
    const bool read = Bytes(bytes, size);
    assert(read && "the caller found the bytes there");
    static_cast<void>(read);
    return bytes;
  }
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

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_SNAPSHOT_FORMAT_H_
