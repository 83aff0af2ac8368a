// Heap accounting for the benchmarks.
//
// The benchmark binary replaces the global operator new and delete (see
// counting_allocator.cpp) so that every allocation of the library, of the
// container layer and of the standard containers of the baseline passes
// through one counter. Counting is off by default, so timed benchmarks pay
// nothing for it; a memory benchmark turns it on around the work it measures.
//
// Bytes are counted as the allocator's usable size of each block
// (malloc_usable_size), which is what a block really occupies apart from the
// allocator's own 8-byte chunk header: a request of 25 bytes costs 40.
#ifndef QORTREE_BENCH_COUNTING_ALLOCATOR_H_
#define QORTREE_BENCH_COUNTING_ALLOCATOR_H_

#include <cstddef>

namespace bench {

// What the counter saw while counting was on.
struct HeapCounts {
  long long liveBytes = 0;    // allocated minus freed
  long long peakBytes = 0;    // the highest liveBytes reached
  long long allocations = 0;  // blocks allocated
  long long liveBlocks = 0;   // blocks allocated minus blocks freed
};

// Counts heap use from construction to destruction. Only one may be alive at
// a time (asserted): a second would reset the first one's counts.
class HeapMeasure {
 public:
  HeapMeasure();
  ~HeapMeasure();
  HeapMeasure(const HeapMeasure&) = delete;
  HeapMeasure& operator=(const HeapMeasure&) = delete;

  // Counts since construction: live bytes now, the peak reached, and the
  // blocks allocated. Freeing a block allocated before the measure began
  // lowers the live bytes too, so they may go below 0.
  HeapCounts Since() const;
};

}  // namespace bench

#endif  // QORTREE_BENCH_COUNTING_ALLOCATOR_H_
