// The replaced global allocation functions. Their state has to be global:
// operator new takes no context, and every allocation of the process,
// the library's included, comes through here. Nothing here allocates.
#include "oom/alloc_hook.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

struct HookState {
  bool armed = false;
  bool fired = false;
  long failAt = 0;
  long counted = 0;
  long live = 0;       // blocks allocated and not yet freed, armed or not
  long liveBytes = 0;  // their bytes, aligned blocks left out
};

constexpr std::size_t kHeader = alignof(std::max_align_t);
HookState hook;

// The heap measure: bytes of the blocks allocated through operator new
// while it runs, less those freed, and the most they reached.
struct MeasureState {
  bool on = false;
  long long live = 0;
  long long peak = 0;
};
MeasureState measure;

void Measure(long long bytes) {
  if (!measure.on) return;
  measure.live += bytes;
  if (measure.live > measure.peak) measure.peak = measure.live;
}

// True when this allocation is the one to fail.
bool ShouldFail() {
  if (!hook.armed) return false;
  ++hook.counted;
  // Counting comes before this test, so arming with kNever measures a run without failing it. With
  // failAt 3, requests 1 and 2 pass and the third fails.
  if (hook.failAt == oom::kNever || hook.counted != hook.failAt) return false;
  // One failure per Arm: allocations made while the error is handled succeed and are no longer
  // counted.
  hook.armed = false;
  hook.fired = true;
  return true;
}

void* Allocate(std::size_t size, bool nothrow) {
  if (ShouldFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // Each block carries its size in front, so that the live bytes are known
  // when it is freed; the header keeps the block's alignment.
  unsigned char* storage = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (storage == nullptr) {
    if (!nothrow) throw std::bad_alloc();
    return nullptr;
  }
  std::memcpy(storage, &size, sizeof size);
  ++hook.live;
  hook.liveBytes += static_cast<long>(size);
  Measure(static_cast<long long>(size));
  return storage + kHeader;
}

void Free(void* pointer) {
  if (pointer == nullptr) return;
  unsigned char* storage = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, storage, sizeof size);
  --hook.live;
  hook.liveBytes -= static_cast<long>(size);
  Measure(-static_cast<long long>(size));
  std::free(storage);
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
  if (storage != nullptr) ++hook.live;
  return storage;
}

void FreeAligned(void* pointer) {
  if (pointer != nullptr) --hook.live;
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

// False means the run ended before its k-th allocation, or that kNever was set.
bool Disarm() {
  hook.armed = false;
  return hook.fired;
}

long Counted() {
  return hook.counted;
}

long LiveBlocks() {
  return hook.live;
}

long LiveBytes() {
  return hook.liveBytes;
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
// The true flag turns failure into null; an exception leaving this noexcept function would end the
// process.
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
  Free(pointer);
}
void operator delete[](void* pointer) noexcept {
  Free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  Free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  Free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer);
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
