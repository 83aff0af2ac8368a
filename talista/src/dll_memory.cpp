// The container layer's one allocation path. Everything goes through the
// global operator new/delete, so a host (or a test) that replaces the global
// allocator sees every allocation of the layer, and a failure surfaces as
// std::bad_alloc instead of a null pointer that a caller might miss.
#include "talista/dll_memory.h"

#include <new>

TALISTA_NAMESPACE_BEGIN

void* CDLLMemory::operator new(std::size_t size) {
  return ::operator new(size);
}

void CDLLMemory::operator delete(void* pointer) noexcept {
  ::operator delete(pointer);
}

void* CDLLMemory::Allocate(std::size_t size) {
  // A zero-byte array needs no storage; callers keep null for "no array".
  if (size == 0) return nullptr;
  return ::operator new(size);
}

void CDLLMemory::Release(void* pointer) noexcept {
  ::operator delete(pointer);
}

TALISTA_NAMESPACE_END
