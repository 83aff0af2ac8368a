// Small helpers every benchmark file shares: the sizes measured, timing of
// one step with the steady clock, and the last-built cache.
#ifndef QORTREE_BENCH_BENCH_SUPPORT_H_
#define QORTREE_BENCH_BENCH_SUPPORT_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace bench {

// n = 10^3, 10^4, 10^5, 10^6 components.
inline void ComponentSizes(benchmark::internal::Benchmark* family) {
  family->RangeMultiplier(10)->Range(1000, 1000000);
}

// Runs `step` and gives its wall time in seconds, for benchmarks that time
// one step of an iteration by hand (UseManualTime): the building before it
// and the tearing down after it stay out of the figure without the cost of
// pausing the benchmark's own timer.
template <class Step>
double SecondsOf(Step&& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

// Keeps the one object last built for a size, so that benchmarks reading the
// same tree at one size after another (and the framework's repeated runs of
// one benchmark) do not rebuild it. A request for another size drops the old
// object first, so at most one is alive.
template <class T>
class LastBuilt {
 public:
  // The object for `size`, made by `make()` (which gives a std::unique_ptr<T>,
  // null on failure) when the one held is for another size.
  template <class Make>
  T* Get(std::size_t size, Make make) {
    if (object == nullptr || size != builtFor) {
      object.reset();
      object = make();
      builtFor = size;
    }
    return object.get();
  }

 private:
  std::unique_ptr<T> object;
  std::size_t builtFor = 0;
};

}  // namespace bench

#endif  // QORTREE_BENCH_BENCH_SUPPORT_H_
