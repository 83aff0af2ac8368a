// The library against baselines (a) and (c), operation by operation, on each
// project layout (ProjectShape) and size. Every benchmark is one template run
// for each implementation (Library, Baseline, Expert) on the same project;
// id lookup also runs against the vector floor, a plain vector indexed by
// id - first. Benchmarks are named BM_Op<Impl>/layout/n.
//
// Lookups and listings read a filled tree kept between benchmarks and report
// the time of one call. Everything that changes a tree builds what it needs
// untimed, times only its own step by hand (UseManualTime) and tears down
// after; the deletion of one component, model or area reports the mean time
// of one deletion over a batch of random ones from the same tree.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_allocator.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

constexpr std::size_t kProbeMask = ProjectShape::kProbeCount - 1;
static_assert((ProjectShape::kProbeCount & kProbeMask) == 0, "probe count is a power of two");

Layout LayoutOf(const benchmark::State& state) {
  return static_cast<Layout>(state.range(0));
}
std::size_t ComponentsOf(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(1));
}
const ProjectShape& ShapeOf(const benchmark::State& state) {
  return ShapeOf(LayoutOf(state), ComponentsOf(state));
}

// Sorted and shuffled names at 10^3 .. 10^6 components; one area of 10^5
// and 10^4 areas of 10.
void Shapes(benchmark::internal::Benchmark* family) {
  for (int layout : {0, 1}) {
    for (std::int64_t n = 1000; n <= 1000000; n *= 10) family->Args({layout, n});
  }
  family->Args({static_cast<int>(Layout::kOneArea), 100000});
  family->Args({static_cast<int>(Layout::kSmallAreas), 100000});
}

// Trees built per measured step: enough that a step of a small tree is not
// timed alone.
std::size_t Rounds(std::size_t n) {
  return n >= 10000 ? 1 : 10000 / n;
}

// The ids of the shape's random component probes.
std::vector<std::uint32_t> ProbeIds(const ProjectShape& shape) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t index : shape.ComponentProbes()) ids.push_back(TaCompIdOf(index));
  return ids;
}

template <class Impl>
typename Impl::Tree* FilledOrSkip(benchmark::State& state) {
  typename Impl::Tree* tree = Impl::Filled(LayoutOf(state), ComponentsOf(state));
  if (tree == nullptr) state.SkipWithError("filling the tree failed");
  return tree;
}

template <class Impl>
std::unique_ptr<typename Impl::Tree> FreshTree(benchmark::State& state) {
  std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
  if (!Impl::Fill(*tree, ShapeOf(state))) {
    state.SkipWithError("filling the tree failed");
    tree.reset();
  }
  return tree;
}

// One iteration of Rounds(n) rounds: `prepare` makes a tree untimed, `step`
// is timed on it; the iteration's time is the mean of the steps. False from
// `step` ends the benchmark with `error`.
template <class Impl, class Prepare, class Step>
void TimeRounds(benchmark::State& state, Prepare prepare, Step step, const char* error) {
  const std::size_t rounds = Rounds(ComponentsOf(state));
  for (auto _ : state) {
    double seconds = 0;
    for (std::size_t r = 0; r < rounds; ++r) {
      std::unique_ptr<typename Impl::Tree> tree = prepare();
      if (tree == nullptr) return;
      bool done = false;
      seconds += SecondsOf([&] { done = step(tree); });
      if (!done) {
        state.SkipWithError(error);
        return;
      }
    }
    state.SetIterationTime(seconds / static_cast<double>(rounds));
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}

#define QORTREE_BENCH_MODIFYING(name, unit)                                                      \
  BENCHMARK_TEMPLATE(name, Library)->Apply(Shapes)->UseManualTime()->Unit(unit)->Iterations(1);  \
  BENCHMARK_TEMPLATE(name, Baseline)->Apply(Shapes)->UseManualTime()->Unit(unit)->Iterations(1); \
  QORTREE_BENCH_EXPERT_MODIFYING(name, unit)

#define QORTREE_BENCH_READING(name, unit)                                                    \
  BENCHMARK_TEMPLATE(name, Library)->Apply(Shapes)->Unit(unit)->MinTime(0.1)->Complexity();  \
  BENCHMARK_TEMPLATE(name, Baseline)->Apply(Shapes)->Unit(unit)->MinTime(0.1)->Complexity(); \
  QORTREE_BENCH_EXPERT_READING(name, unit)

#ifdef QORTREE_BENCH_EXPERT
#define QORTREE_BENCH_EXPERT_MODIFYING(name, unit) \
  BENCHMARK_TEMPLATE(name, Expert)->Apply(Shapes)->UseManualTime()->Unit(unit)->Iterations(1);
#define QORTREE_BENCH_EXPERT_READING(name, unit) \
  BENCHMARK_TEMPLATE(name, Expert)->Apply(Shapes)->Unit(unit)->MinTime(0.1)->Complexity();
#else
#define QORTREE_BENCH_EXPERT_MODIFYING(name, unit)
#define QORTREE_BENCH_EXPERT_READING(name, unit)
#endif

// ---- Filling, copying, assignment --------------------------------------------

template <class Impl>
void BM_Fill(benchmark::State& state) {
  const ProjectShape& shape = ShapeOf(state);
  TimeRounds<Impl>(
      state, [] { return Impl::MakeTree(); },
      [&](std::unique_ptr<typename Impl::Tree>& tree) { return Impl::Fill(*tree, shape); },
      "filling the tree failed");
}

// Copies the filled tree with the copy constructor.
template <class Impl>
void BM_Copy(benchmark::State& state) {
  const typename Impl::Tree* filled = FilledOrSkip<Impl>(state);
  if (filled == nullptr) return;
  // The previous round's copy goes untimed, before the next is made.
  std::unique_ptr<typename Impl::Tree> copy;
  TimeRounds<Impl>(
      state,
      [&] {
        copy.reset();
        return Impl::MakeTree();
      },
      [&](std::unique_ptr<typename Impl::Tree>&) {
        copy = Impl::Copy(*filled);
        return copy != nullptr;
      },
      "copying failed");
}

// Assigns the filled tree to a tree holding a copy of it: the assignment
// deletes the old objects (calling back) and copies.
template <class Impl>
void BM_Assign(benchmark::State& state) {
  const typename Impl::Tree* filled = FilledOrSkip<Impl>(state);
  if (filled == nullptr) return;
  TimeRounds<Impl>(
      state,
      [&] {
        std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
        Impl::Assign(*tree, *filled);
        return tree;
      },
      [&](std::unique_ptr<typename Impl::Tree>& tree) {
        Impl::Assign(*tree, *filled);
        return true;
      },
      "assignment failed");
}

// ---- Lookups -----------------------------------------------------------------

// The lookups by id fold every node they find into one value, kept at the
// end: each pointer must be read, and nothing else is done with it. (Handed
// a vector slot, DoNotOptimize may take the slot's address and skip reading
// the pointer, which would leave the vector floor without its one load.)
template <class Node>
std::uintptr_t AddressOf(const Node* node) {
  return reinterpret_cast<std::uintptr_t>(node);
}

// Times `lookup` (an id to a node pointer) on the shape's probe ids, cycling
// through them. The library, the baselines and the floors all run this one
// loop, so that they differ in the lookup alone; the file is compiled with
// its loops aligned to 64 bytes (CMakeLists.txt), so that a loop's time does
// not depend on where in its cache line it happens to start.
template <class Lookup>
void TimeLookups(benchmark::State& state, Lookup lookup) {
  const std::vector<std::uint32_t> ids = ProbeIds(ShapeOf(state));
  if (lookup(ids[0]) == nullptr) state.SkipWithError("an id found no node");
  std::size_t next = 0;
  std::uintptr_t found = 0;
  for (auto _ : state) found ^= AddressOf(lookup(ids[next++ & kProbeMask]));
  benchmark::DoNotOptimize(found);
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}

template <class Impl>
void BM_GetNodeById(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  TimeLookups(state, [tree](std::uint32_t id) { return Impl::GetNode(*tree, id); });
}

// The library's node pointers of the components, indexed by id - first.
std::vector<const CQORObjTreeNode*> NodesByIndex(const CQORObjTree& tree, std::size_t n) {
  std::vector<const CQORObjTreeNode*> byIndex(n);
  for (std::size_t i = 0; i < n; ++i) byIndex[i] = tree.GetNode(TaCompIdOf(i));
  return byIndex;
}

// The vector floor: the physical floor of an id lookup, one read of a
// vector indexed by id - first, holding the library's own node pointers.
void BM_GetNodeById_VectorFloor(benchmark::State& state) {
  const CQORObjTree* tree = FilledOrSkip<Library>(state);
  if (tree == nullptr) return;
  const std::vector<const CQORObjTreeNode*> byIndex = NodesByIndex(*tree, ComponentsOf(state));
  const std::uint32_t first = TaCompIdOf(0);
  TimeLookups(state, [&byIndex, first](std::uint32_t id) { return byIndex[id - first]; });
}
BENCHMARK(BM_GetNodeById_VectorFloor)->Apply(Shapes)->MinTime(0.1)->Complexity();

// The floor with the check that a lookup of any id needs: null for an id
// outside the vector's (of another kind, or of none). What the check costs
// in any layout of the id tables; GetNode's check, the table's capacity, lets
// an id of another kind on to that kind's table instead of to null.
void BM_GetNodeById_CheckedFloor(benchmark::State& state) {
  const CQORObjTree* tree = FilledOrSkip<Library>(state);
  if (tree == nullptr) return;
  const std::vector<const CQORObjTreeNode*> byIndex = NodesByIndex(*tree, ComponentsOf(state));
  const std::size_t first = TaCompIdOf(0);
  TimeLookups(state, [&byIndex, first](std::uint32_t id) -> const CQORObjTreeNode* {
    const std::size_t offset = id - first;
    return offset < byIndex.size() ? byIndex[offset] : nullptr;
  });
}
BENCHMARK(BM_GetNodeById_CheckedFloor)->Apply(Shapes)->MinTime(0.1)->Complexity();

template <class Impl>
void BM_GetTaCompNodeByName(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::vector<ProjectShape::NameProbe>& probes = ShapeOf(state).NameProbes();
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

// The library's name path a step at a time: the source alone, then its area,
// then the area's component container, on the probes of
// BM_GetTaCompNodeByName. The differences between the rows are what each
// collection step of the path costs (the last, the components' own, is
// BM_GetTaCompNodeByName's time less the container's row); no baseline has
// the same steps, so these rows have no peers.
enum class NameStep { kSource, kArea, kContainer };

template <NameStep kStep>
void BM_NamePathStep(benchmark::State& state) {
  const CQORObjTree* tree = FilledOrSkip<Library>(state);
  if (tree == nullptr) return;
  const std::vector<ProjectShape::NameProbe>& probes = ShapeOf(state).NameProbes();
  auto step = [tree](const ProjectShape::NameProbe& probe) -> const CQORObjTreeNode* {
    switch (kStep) {
      case NameStep::kSource:
        return tree->GetSourceNode(probe.source);
      case NameStep::kArea:
        return tree->GetAreaNode(probe.source, probe.area);
      case NameStep::kContainer:
        return tree->GetAreaContainerNode(probe.source, probe.area, QOR_CONTAINER_TAVRIN_OBJECTS);
    }
    return nullptr;
  };
  if (step(probes[0]) == nullptr) state.SkipWithError("a name path step found nothing");
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(step(probes[next++ & kProbeMask]));
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK_TEMPLATE(BM_NamePathStep, NameStep::kSource)
    ->Name("BM_NamePathStep<Source>")
    ->Apply(Shapes)
    ->Unit(benchmark::kNanosecond)
    ->MinTime(0.1);
BENCHMARK_TEMPLATE(BM_NamePathStep, NameStep::kArea)
    ->Name("BM_NamePathStep<Area>")
    ->Apply(Shapes)
    ->Unit(benchmark::kNanosecond)
    ->MinTime(0.1);
BENCHMARK_TEMPLATE(BM_NamePathStep, NameStep::kContainer)
    ->Name("BM_NamePathStep<Container>")
    ->Apply(Shapes)
    ->Unit(benchmark::kNanosecond)
    ->MinTime(0.1);

// ---- Listings and impact -----------------------------------------------------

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

// The components of one area, a random one each time.
template <class Impl>
void BM_GetAreaTaCompIds(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::vector<std::uint32_t>& areas = ShapeOf(state).AreaVictims();
  std::size_t next = 0;
  for (auto _ : state) {
    typename Impl::IdList list;
    if (!Impl::ListAreaTaComps(*tree, AreaIdOf(areas[next++ % areas.size()]), list)) {
      state.SkipWithError("an area was not found");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}

// The floor of one area's listing in the library's structures: finding the
// area by id, its component container by name and that container's
// collection, and making a fresh list with room for its ids, as the listing
// does; only the walk over the entries and the writing of the ids are left
// out. The same random areas as BM_GetAreaTaCompIds.
void BM_GetAreaTaCompIds_ContainerFloor(benchmark::State& state) {
  const CQORObjTree* tree = FilledOrSkip<Library>(state);
  if (tree == nullptr) return;
  const std::vector<std::uint32_t>& areas = ShapeOf(state).AreaVictims();
  std::size_t next = 0;
  for (auto _ : state) {
    const CQORObjTreeNode* area = tree->GetNode(AreaIdOf(areas[next++ % areas.size()]));
    const CQORObjTreeNode* container =
        area != nullptr ? area->FindChildNode(QOR_CONTAINER_TAVRIN_OBJECTS) : nullptr;
    if (container == nullptr || container->ExistingChildren() == nullptr) {
      state.SkipWithError("an area's components were not found");
      break;
    }
    CIdList list;
    list.Reserve(container->ExistingChildren()->GetCount());
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK(BM_GetAreaTaCompIds_ContainerFloor)
    ->Apply(Shapes)
    ->MinTime(0.1)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// One area's listing in the best layout the collections allow: on a copy of
// the filled tree, whose collections are cloned with their entries side by
// side in key order (one block each), so that the walk reads memory in
// order. What is left against BM_GetAreaTaCompIds<Library> is what the
// order of filling costs; what is left against the expert's tree is the
// walk over the ordered collection itself.
void BM_GetAreaTaCompIds_OnACopy(benchmark::State& state) {
  const CQORObjTree* filled = FilledOrSkip<Library>(state);
  if (filled == nullptr) return;
  const CQORObjTree copy(*filled);
  const std::vector<std::uint32_t>& areas = ShapeOf(state).AreaVictims();
  std::size_t next = 0;
  for (auto _ : state) {
    CIdList list;
    if (!Library::ListAreaTaComps(copy, AreaIdOf(areas[next++ % areas.size()]), list)) {
      state.SkipWithError("an area was not found");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}
BENCHMARK(BM_GetAreaTaCompIds_OnACopy)
    ->Apply(Shapes)
    ->MinTime(0.1)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

template <class Impl>
void BM_SourceImpactIds(benchmark::State& state) {
  const typename Impl::Tree* tree = FilledOrSkip<Impl>(state);
  if (tree == nullptr) return;
  const std::size_t expected = SourceImpactSize(ShapeOf(state));
  for (auto _ : state) {
    typename Impl::IdList list;
    if (!Impl::SourceImpact(*tree, SourceIdOf(0), list) || Impl::Length(list) != expected) {
      state.SkipWithError("the impact list is not the source's");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}

// ---- Deletion and destruction ------------------------------------------------

// Deletes a batch of random objects of one kind (`victims`, at most `batch`
// of them, indexes made ids by `idOf`) one by one from a fresh tree, with a
// report each; the time is that of one deletion.
template <class Impl, class IdOf>
void DeleteEach(benchmark::State& state, const std::vector<std::uint32_t>& victims,
                std::size_t batch, IdOf idOf) {
  const std::size_t count = std::min(victims.size(), batch);
  for (auto _ : state) {
    std::unique_ptr<typename Impl::Tree> tree = FreshTree<Impl>(state);
    if (tree == nullptr) return;
    double seconds = 0;
    for (std::size_t v = 0; v < count; ++v) {
      typename Impl::IdList report;
      std::uint32_t id = idOf(victims[v]);
      bool deleted = true;
      seconds += SecondsOf([&] { deleted = Impl::Delete(*tree, id, &report); });
      // A victim may have gone with an earlier one's cascade.
      benchmark::DoNotOptimize(deleted);
    }
    state.SetIterationTime(seconds / static_cast<double>(count));
  }
  state.SetComplexityN(static_cast<std::int64_t>(ComponentsOf(state)));
}

template <class Impl>
void BM_DeleteTaComp(benchmark::State& state) {
  DeleteEach<Impl>(state, ShapeOf(state).ComponentVictims(), 512, TaCompIdOf);
}

template <class Impl>
void BM_DeleteSimModel(benchmark::State& state) {
  DeleteEach<Impl>(state, ShapeOf(state).SimModelVictims(), 128, SimModelIdOf);
}

template <class Impl>
void BM_DeleteArea(benchmark::State& state) {
  DeleteEach<Impl>(state, ShapeOf(state).AreaVictims(), 8, AreaIdOf);
}

// Deletes the first source, which takes its areas, their models and
// components (with their links and component map texts), the components of
// other areas mapped to those models, and its streams along, with a report.
template <class Impl>
void BM_DeleteSource(benchmark::State& state) {
  const std::size_t expected = SourceImpactSize(ShapeOf(state));
  TimeRounds<Impl>(
      state, [&] { return FreshTree<Impl>(state); },
      [&](std::unique_ptr<typename Impl::Tree>& tree) {
        typename Impl::IdList report;
        return Impl::Delete(*tree, SourceIdOf(0), &report) && Impl::Length(report) >= expected;
      },
      "the cascade did not report everything");
}

template <class Impl>
void BM_DeleteAllSources(benchmark::State& state) {
  TimeRounds<Impl>(
      state, [&] { return FreshTree<Impl>(state); },
      [&](std::unique_ptr<typename Impl::Tree>& tree) {
        typename Impl::IdList report;
        Impl::DeleteAll(*tree, &report);
        return Impl::Length(report) > 0;
      },
      "nothing was deleted");
}

// Destroys a filled tree: the destructor's deletion of all sources, with
// every callback, then the tables and collections.
template <class Impl>
void BM_Destroy(benchmark::State& state) {
  TimeRounds<Impl>(
      state, [&] { return FreshTree<Impl>(state); },
      [&](std::unique_ptr<typename Impl::Tree>& tree) {
        tree.reset();
        return true;
      },
      "");
}

// The same without a callback: nobody could hear the deletions, so the
// destructor frees the nodes straight away. The library's own figure, for
// the ratio to BM_Destroy that the documents give.
void BM_DestroyWithoutCallback(benchmark::State& state) {
  TimeRounds<Library>(
      state,
      [&] {
        std::unique_ptr<CQORObjTree> tree = FreshTree<Library>(state);
        if (tree != nullptr) tree->SetCallBack(nullptr);
        return tree;
      },
      [&](std::unique_ptr<CQORObjTree>& tree) {
        tree.reset();
        return true;
      },
      "");
}
BENCHMARK(BM_DestroyWithoutCallback)
    ->Apply(Shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

QORTREE_BENCH_MODIFYING(BM_Fill, benchmark::kMillisecond)
QORTREE_BENCH_MODIFYING(BM_Copy, benchmark::kMillisecond)
QORTREE_BENCH_MODIFYING(BM_Assign, benchmark::kMillisecond)
QORTREE_BENCH_READING(BM_GetNodeById, benchmark::kNanosecond)
QORTREE_BENCH_READING(BM_GetTaCompNodeByName, benchmark::kNanosecond)
QORTREE_BENCH_READING(BM_GetTreeTaCompIds, benchmark::kMicrosecond)
QORTREE_BENCH_READING(BM_GetAreaTaCompIds, benchmark::kMicrosecond)
QORTREE_BENCH_READING(BM_SourceImpactIds, benchmark::kMicrosecond)
QORTREE_BENCH_MODIFYING(BM_DeleteTaComp, benchmark::kMicrosecond)
QORTREE_BENCH_MODIFYING(BM_DeleteSimModel, benchmark::kMicrosecond)
QORTREE_BENCH_MODIFYING(BM_DeleteArea, benchmark::kMicrosecond)
QORTREE_BENCH_MODIFYING(BM_DeleteSource, benchmark::kMillisecond)
QORTREE_BENCH_MODIFYING(BM_DeleteAllSources, benchmark::kMillisecond)
QORTREE_BENCH_MODIFYING(BM_Destroy, benchmark::kMillisecond)

// ---- Heap ----------------------------------------------------------------------

// The heap a filled tree takes, per component: the peak while filling and
// what stays live after it. One iteration, one repetition: the figures do
// not vary from run to run.
template <class Impl>
void BM_HeapPerComponent(benchmark::State& state) {
  const std::size_t n = ComponentsOf(state);
  const ProjectShape& shape = ShapeOf(state);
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
BENCHMARK_TEMPLATE(BM_HeapPerComponent, Library)->Apply(Shapes)->Iterations(1)->Repetitions(1);
BENCHMARK_TEMPLATE(BM_HeapPerComponent, Baseline)->Apply(Shapes)->Iterations(1)->Repetitions(1);
#ifdef QORTREE_BENCH_EXPERT
BENCHMARK_TEMPLATE(BM_HeapPerComponent, Expert)->Apply(Shapes)->Iterations(1)->Repetitions(1);
#endif

}  // namespace
}  // namespace bench
