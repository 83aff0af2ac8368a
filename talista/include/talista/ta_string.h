// CtaString: an owned, NUL-terminated narrow text.
//
// The string keeps its own copy of the bytes it is given: a text of up to
// kLocalCapacity - 1 bytes inside the string itself, a longer one on the heap,
// so that passing a short text by value allocates nothing. Text() is never
// null: a string made from null, or never given anything, is the empty text.
// Copies are deep; each string releases only its own storage.
#ifndef TALISTA_TA_STRING_H_
#define TALISTA_TA_STRING_H_

#include <cstddef>

#include "talista/export.h"

TALISTA_NAMESPACE_BEGIN

class TALISTA_EXPORT CtaString {
 public:
  // Copies `text` up to its NUL; null gives the empty string. The
  // constructors throw std::bad_alloc when the copy cannot be made.
  CtaString(const char* text = nullptr);  // NOLINT(google-explicit-constructor)
  // Copies exactly `length` bytes of `text` (which may hold no NUL among them)
  // and terminates the copy. Null `text` gives the empty string.
  CtaString(const char* text, std::size_t length);
  // Deep copies. Assignment to itself changes nothing; on std::bad_alloc the
  // target keeps its text.
  CtaString(const CtaString& other);
  CtaString& operator=(const CtaString& other);
  // Releases the bytes.
  ~CtaString();

  // The text; never null, valid until this string changes or is destroyed.
  const char* Text() const { return text_ != nullptr ? text_ : ""; }
  // Number of bytes before the terminating NUL.
  std::size_t Length() const { return length_; }

  // Appends `length` bytes of `text`. Null `text` or length 0 changes nothing.
  // On std::bad_alloc the string is unchanged.
  void Append(const char* text, std::size_t length);
  // Empties the string.
  void Clear();

 private:
  // Bytes held inside the string, NUL included.
  static constexpr std::size_t kLocalCapacity = 24;

  // Storage for `capacity` bytes that this string does not use yet: local_
  // while nothing is stored and they fit, else a new heap block.
  char* NewStorage(std::size_t capacity);
  // Makes `buffer` (from NewStorage, holding the text) the storage, freeing
  // the old one when it was on the heap.
  void Adopt(char* buffer, std::size_t capacity);
  // Frees text_ when it is on the heap.
  void ReleaseHeap();

  // Null (capacity 0) while nothing is stored; local_ (capacity
  // kLocalCapacity) for a short text; else owned heap storage of more than
  // kLocalCapacity bytes. Storage only grows, until Clear.
  char* text_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // bytes available at text_, NUL included
  char local_[kLocalCapacity];
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_TA_STRING_H_
