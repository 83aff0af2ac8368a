#include "talista/ta_string.h"

#include <cstring>
#include <limits>
#include <new>

#include "talista/dll_memory.h"

namespace {

// Smallest buffer worth allocating, so that short appends do not reallocate
// on every byte.
constexpr std::size_t kMinCapacity = 16;

// A new buffer of `capacity` bytes holding the first `length` bytes of `text`
// (which may be null when length is 0), NUL-terminated.
char* CopyToBuffer(const char* text, std::size_t length, std::size_t capacity) {
  auto* buffer = static_cast<char*>(CDLLMemory::Allocate(capacity));
  if (length != 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace

CtaString::CtaString(const char* text) : CtaString(text, text != nullptr ? std::strlen(text) : 0) {}

CtaString::CtaString(const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  Append(text, length);
}

CtaString::CtaString(const CtaString& other) : CtaString(other.text_, other.length_) {}

CtaString& CtaString::operator=(const CtaString& other) {
  if (this == &other) return *this;
  if (other.length_ == 0) {
    Clear();
    return *this;
  }
  // Copy first: on bad_alloc this string keeps its old text.
  char* copy = CopyToBuffer(other.text_, other.length_, other.length_ + 1);
  CDLLMemory::Release(text_);
  text_ = copy;
  length_ = other.length_;
  capacity_ = other.length_ + 1;
  return *this;
}

CtaString::~CtaString() {
  CDLLMemory::Release(text_);
}

void CtaString::Append(const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  if (length > std::numeric_limits<std::size_t>::max() - length_ - 1) throw std::bad_alloc();
  const std::size_t needed = length_ + length + 1;
  if (needed > capacity_) {
    // Grow geometrically so that a text built piece by piece costs linear
    // time. The old buffer stays until the copy is done: `text` may point
    // into it, and a failed allocation must leave this string as it was.
    std::size_t capacity = capacity_ < kMinCapacity ? kMinCapacity : capacity_;
    while (capacity < needed) {
      capacity = capacity > std::numeric_limits<std::size_t>::max() / 2 ? needed : capacity * 2;
    }
    char* buffer = CopyToBuffer(text_, length_, capacity);
    std::memcpy(buffer + length_, text, length);
    CDLLMemory::Release(text_);
    text_ = buffer;
    capacity_ = capacity;
  } else {
    // `text` may lie inside this string's own bytes.
    std::memmove(text_ + length_, text, length);
  }
  length_ += length;
  text_[length_] = '\0';
}

void CtaString::Clear() {
  CDLLMemory::Release(text_);
  text_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}
