// The library against baseline (a), operation by operation, at n = 10^3 ..
// 10^6 components. Every benchmark is one template run for both
// implementations (Library, Baseline) on the same project shape; id lookup
// also runs against baseline (b), a plain vector indexed by id - first.
//
// Lookups and listings read a filled tree kept between benchmarks and report
// the time of one call. Filling, cascade deletion, destruction and the
// component map deletion change the tree: each iteration builds what it
// needs, times only its own step by hand (UseManualTime) and tears down after.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "bench_support.h"
#include "counting_allocator.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

constexpr std::size_t kProbeMask = ProjectShape::kProbeCount - 1;
static_assert((ProjectShape::kProbeCount & kProbeMask) == 0, "probe count is a power of two");

std::size_t ComponentsOf(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// The ids of the shape's random component probes.
std::vector<std::uint32_t> ProbeIds(const ProjectShape& shape) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t index : shape.ComponentProbes()) ids.push_back(TaCompIdOf(index));
  return ids;
}

template <class Impl>
typename Impl::Tree* FilledOrSkip(benchmark::State& state) {
  typename Impl::Tree* tree = Impl::Filled(ComponentsOf(state));
  if (tree == nullptr) state.SkipWithError("filling the tree failed");
  return tree;
}

// ---- Filling -----------------------------------------------------------------

template <class Impl>
void BM_Fill(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(n);
  for (auto _ : state) {
    std::unique_ptr<typename Impl::Tree> tree;
    bool filled = false;
    state.SetIterationTime(SecondsOf([&] {
      tree = Impl::MakeTree();
      filled = Impl::Fill(*tree, shape);
    }));
    if (!filled) {
      state.SkipWithError("filling the tree failed");
      break;
    }
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_Fill, Library)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_Fill, Baseline)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();

// ---- Lookups -----------------------------------------------------------------

// The lookups by id fold every node they find into one value, kept at the
// end: each pointer must be read, and nothing else is done with it. (Handed
// a vector slot, DoNotOptimize may take the slot's address and skip reading
// the pointer, which would leave the vector floor without its one load.)
template <class Node>
std::uintptr_t AddressOf(const Node* node) {
  return reinterpret_cast<std::uintptr_t>(node);
}

template <class Impl>
void BM_GetNodeById(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::vector<std::uint32_t> ids = ProbeIds(ShapeOf(ComponentsOf(state)));
  if (Impl::GetNode(*tree, ids[0]) == nullptr) state.SkipWithError("an id found no node");
  std::size_t next = 0;
  std::uintptr_t found = 0;
  for (auto _ : state) found ^= AddressOf(Impl::GetNode(*tree, ids[next++ & kProbeMask]));
  benchmark::DoNotOptimize(found);
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK_TEMPLATE(BM_GetNodeById, Library)->Apply(ComponentSizes)->Complexity();
BENCHMARK_TEMPLATE(BM_GetNodeById, Baseline)->Apply(ComponentSizes)->Complexity();

// Baseline (b): the physical floor of an id lookup, one read of a vector
// indexed by id - first, holding the library's own node pointers.
void BM_GetNodeById_VectorFloor(benchmark::State& state) {
  const CQORObjTree* tree = FilledOrSkip<Library>(state);
  if (tree == nullptr) return;
  const std::size_t n = ComponentsOf(state);
  std::vector<const CQORObjTreeNode*> byIndex(n);
  for (std::size_t i = 0; i < n; ++i) byIndex[i] = tree->GetNode(TaCompIdOf(i));
  const std::vector<std::uint32_t> ids = ProbeIds(ShapeOf(n));
  const std::uint32_t first = TaCompIdOf(0);
  std::size_t next = 0;
  std::uintptr_t found = 0;
  for (auto _ : state) found ^= AddressOf(byIndex[ids[next++ & kProbeMask] - first]);
  benchmark::DoNotOptimize(found);
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_GetNodeById_VectorFloor)->Apply(ComponentSizes)->Complexity();

template <class Impl>
void BM_GetTaCompNodeByName(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const ProjectShape& shape = ShapeOf(ComponentsOf(state));
  const std::vector<ProjectShape::NameProbe>& probes = shape.NameProbes();
  const auto* found = Impl::GetTaCompNode(*tree, probes[0]);
  if (found == nullptr || strcasecmp(Impl::NameOf(found), probes[0].name) != 0) {
    state.SkipWithError("a name path found no component");
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Impl::GetTaCompNode(*tree, probes[next++ & kProbeMask]));
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK_TEMPLATE(BM_GetTaCompNodeByName, Library)->Apply(ComponentSizes)->Complexity();
BENCHMARK_TEMPLATE(BM_GetTaCompNodeByName, Baseline)->Apply(ComponentSizes)->Complexity();

// ---- Listing and impact ------------------------------------------------------

template <class Impl>
void BM_GetTreeTaCompIds(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::size_t n = ComponentsOf(state);
  for (auto _ : state) {
    typename Impl::IdList list;
    Impl::ListTaComps(*tree, list);
    if (Impl::Length(list) != n) {
      state.SkipWithError("the listing missed components");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_GetTreeTaCompIds, Library)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_GetTreeTaCompIds, Baseline)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

template <class Impl>
void BM_SourceImpactIds(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::size_t expected = SourceImpactSize(ShapeOf(ComponentsOf(state)));
  for (auto _ : state) {
    typename Impl::IdList list;
    if (!Impl::SourceImpact(*tree, SourceIdOfFilledTree(), list) ||
        Impl::Length(list) != expected) {
      state.SkipWithError("the impact list is not the source's");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK_TEMPLATE(BM_SourceImpactIds, Library)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_SourceImpactIds, Baseline)
    ->Apply(ComponentSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// ---- Deletion and destruction ------------------------------------------------

// Deletes the one source, which takes every area, model, component (with
// their links and component map texts) and stream along, with a report.
template <class Impl>
void BM_DeleteSource(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(n);
  const std::size_t expected = SourceImpactSize(shape);
  for (auto _ : state) {
    std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
    if (!Impl::Fill(*tree, shape)) {
      state.SkipWithError("filling the tree failed");
      break;
    }
    typename Impl::IdList report;
    bool deleted = false;
    state.SetIterationTime(
        SecondsOf([&] { deleted = Impl::Delete(*tree, SourceIdOfFilledTree(), report); }));
    if (!deleted || Impl::Length(report) != expected) {
      state.SkipWithError("the cascade did not report everything");
      break;
    }
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_DeleteSource, Library)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_DeleteSource, Baseline)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();

// Destroys a filled tree: the destructor's deletion of all sources, with
// every callback, then the tables and collections.
template <class Impl>
void BM_Destroy(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(n);
  for (auto _ : state) {
    std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
    if (!Impl::Fill(*tree, shape)) {
      state.SkipWithError("filling the tree failed");
      break;
    }
    state.SetIterationTime(SecondsOf([&] { tree.reset(); }));
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_Destroy, Library)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_Destroy, Baseline)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();

// ---- Component map -----------------------------------------------------------

// Deletes the item and display texts of every component of one area (the
// middle one) from a map holding the whole project's, in the order they were
// added, as a cascade does; then puts them back untimed, which restores the
// same lists in the same order.
template <class Impl>
void BM_CompMapDeleteArea(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(n);
  std::unique_ptr<typename Impl::CompMap> map = Impl::MakeCompMap(shape);
  const std::uint32_t area = static_cast<std::uint32_t>(shape.Areas().size() / 2);
  const char* areaName = shape.Areas()[area].name;
  std::vector<typename Impl::Text> items;
  std::vector<typename Impl::Text> displays;
  for (const ProjectShape::Component& component : shape.Components()) {
    if (component.area != area) continue;
    items.emplace_back(ProjectShape::ItemText(component.name).c_str());
    displays.emplace_back(component.displayName);
  }
  for (auto _ : state) {
    state.SetIterationTime(SecondsOf([&] {
      for (std::size_t i = 0; i < items.size(); ++i) {
        Impl::DeleteItem(*map, areaName, items[i], displays[i]);
      }
    }));
    for (std::size_t i = 0; i < items.size(); ++i) {
      Impl::AddItems(*map, areaName, items[i], displays[i]);
    }
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
BENCHMARK_TEMPLATE(BM_CompMapDeleteArea, Library)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_CompMapDeleteArea, Baseline)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// ---- Memory ------------------------------------------------------------------

// The heap a filled tree takes, per component: the peak while filling (the
// id tables' growth steps hold old and new arrays for a moment) and what
// stays live after it. One iteration, one repetition: the figures do not
// vary from run to run.
template <class Impl>
void BM_HeapPerComponent(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(n);
  for (auto _ : state) {
    std::unique_ptr<typename Impl::Tree> tree;
    HeapCounts counts;
    {
      HeapMeasure measure;
      tree = Impl::MakeTree();
      if (!Impl::Fill(*tree, shape)) {
        state.SkipWithError("filling the tree failed");
        break;
      }
      counts = measure.Since();
    }
    const double components = static_cast<double>(n);
    state.counters["peak_bytes_per_comp"] = static_cast<double>(counts.peakBytes) / components;
    state.counters["live_bytes_per_comp"] = static_cast<double>(counts.liveBytes) / components;
    state.counters["allocs_per_comp"] = static_cast<double>(counts.allocations) / components;
  }
}
BENCHMARK_TEMPLATE(BM_HeapPerComponent, Library)
    ->Apply(ComponentSizes)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_HeapPerComponent, Baseline)
    ->Apply(ComponentSizes)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
