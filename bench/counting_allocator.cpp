// The replaced global allocation functions of the benchmark binary.
//
// They hand every request to malloc and free. While a HeapMeasure is alive
// they also add each block's usable size to the live total (and subtract it
// when the block goes), and track the peak. The counters are the one piece of
// process-wide state here: replacing the global allocator leaves no other
// place to keep them. The benchmarks run on one thread, so plain integers do.
#include "counting_allocator.h"

#include <malloc.h>

#include <cassert>
#include <cstdlib>
#include <new>

namespace {

struct Counters {
  bool counting = false;
  bench::HeapCounts counts;
};

Counters& TheCounters() {
  // Constant-initialised: safe to use from allocations made before main.
  static Counters counters;
  return counters;
}

void* Allocate(std::size_t size) {
  // malloc(0) may give null; operator new must give a unique pointer.
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  Counters& c = TheCounters();
  if (c.counting) {
    c.counts.liveBytes += static_cast<long long>(malloc_usable_size(block));
    c.counts.allocations += 1;
    c.counts.liveBlocks += 1;
    if (c.counts.liveBytes > c.counts.peakBytes) c.counts.peakBytes = c.counts.liveBytes;
  }
  return block;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  Counters& c = TheCounters();
  if (c.counting) {
    c.counts.liveBytes -= static_cast<long long>(malloc_usable_size(block));
    c.counts.liveBlocks -= 1;
  }
  std::free(block);
}

}  // namespace

namespace bench {

HeapMeasure::HeapMeasure() {
  Counters& c = TheCounters();
  assert(!c.counting && "one HeapMeasure at a time");
  c.counts = HeapCounts{};
  c.counting = true;
}

HeapMeasure::~HeapMeasure() {
  TheCounters().counting = false;
}

HeapCounts HeapMeasure::Since() const {
  return TheCounters().counts;
}

}  // namespace bench

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept {
  Free(block);
}
void operator delete[](void* block) noexcept {
  Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Free(block);
}
