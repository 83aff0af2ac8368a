// A test-only allocation hook: this executable replaces the global operator
// new and delete (every usual overload) with versions that count allocations
// while armed and fail exactly the k-th one, as a heap that has run out would:
// the throwing forms throw std::bad_alloc, the nothrow forms return null. Only
// that one allocation fails; the ones after it (for instance while the
// failure unwinds) succeed again.
#ifndef QORTREE_TESTS_OOM_ALLOC_HOOK_H_
#define QORTREE_TESTS_OOM_ALLOC_HOOK_H_

namespace oom {

// From now on, count allocations and fail the `k`-th (k >= 1). Arm with
// kNever to count without failing.
constexpr long kNever = -1;
void Arm(long k);
// Stops counting. True when the armed failure was delivered.
bool Disarm();
// Allocations counted since the last Arm.
long Counted();
// Blocks allocated through the global operator new and not yet freed, counted
// whether armed or not: a test compares the count before and after.
long LiveBlocks();
// The bytes those blocks were asked for (over-aligned ones left out).
long LiveBytes();

// Measures the heap taken through operator new (every form but the aligned
// ones): from Start on, the bytes of the blocks allocated less those freed
// (as they were asked for); Stop gives the most they reached. A
// block allocated before Start and freed meanwhile lowers the count.
void StartHeapMeasure();
long long StopHeapMeasure();

}  // namespace oom

#endif  // QORTREE_TESTS_OOM_ALLOC_HOOK_H_
