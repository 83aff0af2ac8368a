// What the id tables' growth costs: a table grows by 4096 slots a step and
// copies its whole array each time, so handing out n ids copies about
// n^2 / 8192 slots in all. Measured on the component range against a vector
// that grows geometrically, with the slots copied and the steps taken as
// counters.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "qortree.h"

namespace bench {
namespace {

constexpr double kGrowthStep = 4096;

void BM_IdTableAllocate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    CIdPointers table(static_cast<std::uint32_t>(QOR_FIRST_TACOMP_ID),
                      static_cast<std::uint32_t>(QOR_LAST_TACOMP_ID));
    for (std::size_t i = 0; i < n; ++i) {
      if (table.AllocateId(nullptr) == 0) {
        state.SkipWithError("the range ran out");
        break;
      }
    }
    benchmark::DoNotOptimize(table.TopIndex());
  }
  // Step k copies the (k - 1) * 4096 slots made before it.
  const double steps = static_cast<double>((n + 4095) / 4096);
  state.counters["growth_steps"] = steps;
  state.counters["slots_copied"] = kGrowthStep * steps * (steps - 1) / 2;
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_IdTableAllocate)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The same number of slots in a vector that doubles: the cost a table would
// have with geometric growth.
void BM_IdTableAllocate_GeometricVector(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<void*> slots;
    for (std::size_t i = 0; i < n; ++i) slots.push_back(nullptr);
    benchmark::DoNotOptimize(slots.data());
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_IdTableAllocate_GeometricVector)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace bench
