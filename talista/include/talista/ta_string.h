// CtaString: an owned, NUL-terminated narrow text.
//
// The string keeps its own heap copy of the bytes it is given. Text() is never
// null: a string made from null, or never given anything, is the empty text.
// Copies are deep; each string releases only its own storage.
#ifndef TALISTA_TA_STRING_H_
#define TALISTA_TA_STRING_H_

#include <cstddef>

#include "qortree/export.h"

class QORTREE_EXPORT CtaString {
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
  char* text_ = nullptr;  // owned; null while empty
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // bytes allocated in text_, NUL included
};

#endif  // TALISTA_TA_STRING_H_
