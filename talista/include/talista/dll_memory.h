// The allocation pair of the container layer.
//
// Every heap object of a container class (id lists, text lists, ordered item
// trees) is created and freed through CDLLMemory's class-level operator new and
// operator delete, so that the layer owns one well-defined allocation path.
// Allocation failure is not hidden: operator new throws std::bad_alloc, as the
// global allocator does, and nothing is constructed.
#ifndef TALISTA_DLL_MEMORY_H_
#define TALISTA_DLL_MEMORY_H_

#include <cstddef>

#include "talista/export.h"

TALISTA_NAMESPACE_BEGIN

class TALISTA_EXPORT CDLLMemory {
 public:
  // Storage for one object of `size` bytes. Throws std::bad_alloc when the
  // heap has none; never returns null.
  static void* operator new(std::size_t size);
  // Returns storage obtained from operator new. Null is ignored.
  static void operator delete(void* pointer) noexcept;

  // Raw storage of the same allocator, for the arrays the container classes
  // keep inside. Allocate throws std::bad_alloc and never returns null for a
  // non-zero size; Allocate(0) returns null. Release(null) does nothing.
  static void* Allocate(std::size_t size);
  static void Release(void* pointer) noexcept;

 protected:
  CDLLMemory() = default;
  ~CDLLMemory() = default;
};

TALISTA_NAMESPACE_END

#endif  // TALISTA_DLL_MEMORY_H_
