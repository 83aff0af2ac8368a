// The replaced global allocation functions. Their state has to be global:
// operator new takes no context, and every allocation of the process,
// the library's included, comes through here. Nothing here allocates.
#include "oom/alloc_hook.h"

#include <malloc.h>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

struct HookState {
  bool armed = false;
  bool fired = false;
  long failAt = 0;
  long counted = 0;
};
HookState hook;

// The heap measure: bytes of the blocks allocated through operator new
// while it runs, less those freed, and the most they reached.
struct MeasureState {
  bool on = false;
  long long live = 0;
  long long peak = 0;
};
MeasureState measure;

std::size_t UsableSize(void* block) {
#ifdef _WIN32
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

void CountIn(void* block) {
  if (!measure.on || block == nullptr) return;
  measure.live += static_cast<long long>(UsableSize(block));
  if (measure.live > measure.peak) measure.peak = measure.live;
}

void Release(void* block) {
  if (measure.on && block != nullptr) measure.live -= static_cast<long long>(UsableSize(block));
  std::free(block);
}

// True when this allocation is the one to fail.
bool ShouldFail() {
  if (!hook.armed) return false;
  ++hook.counted;
  if (hook.failAt == oom::kNever || hook.counted != hook.failAt) return false;
  hook.armed = false;
  hook.fired = true;
  return true;
}

void* Allocate(std::size_t size, bool nothrow) {
  if (ShouldFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* storage = std::malloc(size != 0 ? size : 1);
  if (storage == nullptr && !nothrow) throw std::bad_alloc();
  CountIn(storage);
  return storage;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, bool nothrow) {
  if (ShouldFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* storage = nullptr;
#ifdef _WIN32
  // The Windows C runtime has no posix_memalign; its aligned blocks must go
  // back through _aligned_free (see FreeAligned).
  storage = _aligned_malloc(size != 0 ? size : 1, align);
#else
  if (posix_memalign(&storage, align, size != 0 ? size : 1) != 0) storage = nullptr;
#endif
  if (storage == nullptr && !nothrow) throw std::bad_alloc();
  return storage;
}

void FreeAligned(void* pointer) {
#ifdef _WIN32
  _aligned_free(pointer);
#else
  std::free(pointer);
#endif
}

}  // namespace

namespace oom {

void Arm(long k) {
  hook.armed = true;
  hook.fired = false;
  hook.failAt = k;
  hook.counted = 0;
}

bool Disarm() {
  hook.armed = false;
  return hook.fired;
}

long Counted() {
  return hook.counted;
}

void StartHeapMeasure() {
  measure = MeasureState{true, 0, 0};
}

long long StopHeapMeasure() {
  measure.on = false;
  return measure.peak;
}

}  // namespace oom

void* operator new(std::size_t size) {
  return Allocate(size, false);
}
void* operator new[](std::size_t size) {
  return Allocate(size, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, true);
}

void operator delete(void* pointer) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(pointer);
}
