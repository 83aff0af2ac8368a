// What the id tables' growth costs: a table's slots start at 64 and double
// at each step, copying the slots before them, so handing out n ids copies
// fewer than n slots in all and costs O(n). Measured on the component range
// up to 10^7 ids against a vector that grows geometrically the same way,
// with the steps taken as a counter.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qortree.h"

namespace bench {
namespace {

// The table's growth steps for n ids: 64 slots, then doublings.
double GrowthSteps(std::size_t n) {
  double steps = 1;
  for (std::size_t capacity = 64; capacity < n; capacity *= 2) ++steps;
  return steps;
}

// 10^3 to 10^7 ids: the component range holds 4 * 10^7.
void IdCounts(benchmark::internal::Benchmark* family) {
  family->RangeMultiplier(10)->Range(1000, 10000000);
}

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
  state.counters["growth_steps"] = GrowthSteps(n);
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_IdTableAllocate)
    ->Apply(IdCounts)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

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
    ->Apply(IdCounts)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace bench
