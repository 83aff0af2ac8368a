// CtaString: the owned text, inside the string when short and on the heap
// when long.
#include "talista/ta_string.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "talista/dll_memory.h"

TALISTA_NAMESPACE_BEGIN

namespace {

// Smallest heap block worth allocating, so that a text built by short appends
// does not reallocate on every one.
constexpr std::size_t kMinHeapCapacity = 64;

}  // namespace

CtaString::CtaString(const char* text) : CtaString(text, text != nullptr ? std::strlen(text) : 0) {}

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): local_ is storage, written before use
CtaString::CtaString(const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  if (length < kLocalCapacity) {
    // The common case, and the one a string passed by value makes: straight
    // into the string's own bytes.
    std::memcpy(local_, text, length);
    local_[length] = '\0';
    text_ = local_;
    length_ = length;
    capacity_ = kLocalCapacity;
    return;
  }
  Append(text, length);
}

CtaString::CtaString(const CtaString& other) : CtaString(other.text_, other.length_) {}

// cppcheck-suppress operatorEqVarError ; local_ is storage, written when it takes the text
CtaString& CtaString::operator=(const CtaString& other) {
  if (this == &other) return *this;
  if (other.length_ == 0) {
    Clear();
    return *this;
  }
  const std::size_t needed = other.length_ + 1;
  if (needed > capacity_) {
    // New storage first: on bad_alloc this string keeps its text.
    char* buffer = NewStorage(needed);
    Adopt(buffer, buffer == local_ ? kLocalCapacity : needed);
  }
  std::memcpy(text_, other.text_, needed);
  length_ = other.length_;
  return *this;
}

CtaString::~CtaString() {
  ReleaseHeap();
}

void CtaString::Append(const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  if (length > std::numeric_limits<std::size_t>::max() - length_ - 1) throw std::bad_alloc();
  const std::size_t needed = length_ + length + 1;
  if (needed > capacity_) {
    // Grow geometrically so that a text built piece by piece costs linear
    // time. The old storage stays until the piece is copied: `text` may
    // point into it.
    std::size_t capacity = kLocalCapacity;
    if (needed > kLocalCapacity) {
      capacity = capacity_ < kMinHeapCapacity ? kMinHeapCapacity : capacity_;
      while (capacity < needed) {
        capacity = capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : capacity * 2;
      }
    }
    char* buffer = NewStorage(capacity);
    if (length_ != 0) std::memcpy(buffer, text_, length_);
    std::memcpy(buffer + length_, text, length);
    Adopt(buffer, capacity);
  } else {
    // `text` may lie inside this string's own bytes.
    std::memmove(text_ + length_, text, length);
  }
  length_ += length;
  text_[length_] = '\0';
}

void CtaString::Clear() {
  ReleaseHeap();
  text_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

char* CtaString::NewStorage(std::size_t capacity) {
  // A string that holds local_ already and needs more goes to the heap, so
  // new storage never overlaps the bytes it is filled from.
  if (text_ == nullptr && capacity <= kLocalCapacity) return local_;
  assert(capacity > kLocalCapacity);
  return static_cast<char*>(CDLLMemory::Allocate(capacity));
}

void CtaString::Adopt(char* buffer, std::size_t capacity) {
  ReleaseHeap();
  text_ = buffer;
  capacity_ = capacity;
}

void CtaString::ReleaseHeap() {
  if (text_ != local_) CDLLMemory::Release(text_);
}

TALISTA_NAMESPACE_END
