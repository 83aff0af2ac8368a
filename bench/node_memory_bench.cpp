// Heap bytes of one leaf node: a component with a 24-character name, a
// display name and a model text, for the library and baseline (a).
//
// Two figures each. "record_bytes": the node record alone with its three
// texts, made outside any tree. "in_tree_bytes": everything one more
// component adds to a filled tree: the record, its entry in the area's
// collection, its id table slot and its component map texts. That one is
// measured over 4096 components added after 4096 others, so the id table's
// growth step in between counts at its true share (4096 slots for 4096
// components), not as the first step's 4096 slots for a handful.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "baseline_tree.h"
#include "counting_allocator.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

constexpr std::size_t kWarmComponents = 4096;
constexpr std::size_t kMeasuredComponents = 4096;

std::unique_ptr<CQORObjTreeNode> MakeRecord(Library, const ProjectShape::Component& c) {
  return std::make_unique<CQORObjTreeNode>(c.name, QOR_NODE_TAVRIN_COMP, c.displayName, c.model);
}

std::unique_ptr<BaselineTree::Node> MakeRecord(Baseline, const ProjectShape::Component& c) {
  auto node = std::make_unique<BaselineTree::Node>();
  node->kind = BaselineTree::Kind::kComponent;
  node->name = c.name;
  node->displayName = c.displayName;
  node->model = c.model;
  return node;
}

template <class Impl>
double RecordBytes(const ProjectShape& shape) {
  std::vector<decltype(MakeRecord(Impl(), shape.Components()[0]))> records;
  records.reserve(kMeasuredComponents);
  HeapMeasure measure;
  for (std::size_t i = 0; i < kMeasuredComponents; ++i) {
    records.push_back(MakeRecord(Impl(), shape.Components()[i]));
  }
  return static_cast<double>(measure.Since().liveBytes) / kMeasuredComponents;
}

template <class Impl>
bool AddComponents(typename Impl::Tree& tree, const ProjectShape& shape, std::size_t begin,
                   std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const ProjectShape::Component& c = shape.Components()[i];
    if (tree.AddTaComp(shape.Sources()[0].name, shape.Areas()[c.area].name, c.name, c.displayName,
                       c.model) == 0) {
      return false;
    }
  }
  return true;
}

// Bytes one more component adds to a tree; negative when adding failed.
template <class Impl>
double InTreeBytes(const ProjectShape& shape) {
  std::unique_ptr<typename Impl::Tree> tree = Impl::MakeTree();
  tree->AddSource(shape.Sources()[0].name, shape.Sources()[0].displayName, QOR_ORIGIN_SIMULATOR);
  for (const ProjectShape::Area& area : shape.Areas()) {
    tree->AddArea(shape.Sources()[0].name, area.name, area.displayName, QOR_ORIGIN_SIMULATOR);
  }
  if (!AddComponents<Impl>(*tree, shape, 0, kWarmComponents)) return -1;
  HeapMeasure measure;
  if (!AddComponents<Impl>(*tree, shape, kWarmComponents, kWarmComponents + kMeasuredComponents)) {
    return -1;
  }
  return static_cast<double>(measure.Since().liveBytes) / kMeasuredComponents;
}

template <class Impl>
void BM_LeafNodeBytes(benchmark::State& state) {
  const ProjectShape& shape = ShapeOf(Layout::kSorted, kWarmComponents + kMeasuredComponents);
  for (auto _ : state) {
    state.counters["record_bytes"] = RecordBytes<Impl>(shape);
    double inTree = InTreeBytes<Impl>(shape);
    if (inTree < 0) {
      state.SkipWithError("adding a component failed");
      break;
    }
    state.counters["in_tree_bytes"] = inTree;
  }
}
BENCHMARK_TEMPLATE(BM_LeafNodeBytes, Library)->Iterations(1)->Repetitions(1);
BENCHMARK_TEMPLATE(BM_LeafNodeBytes, Baseline)->Iterations(1)->Repetitions(1);

// What a deleted area leaves on the heap: areas of n components, each under
// a name not used before (an import per run, say), filled and deleted in
// turn. The component map keeps an entry per area name it was given, even
// an emptied one; `bytes_left_per_area` is the heap each filled and deleted
// area leaves behind, which must not grow with n.
void BM_HeapLeftByADeletedArea(benchmark::State& state) {
  constexpr int kMeasuredAreas = 4;
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names(n);
  for (std::size_t i = 0; i < n; ++i) names[i] = "TAVRIN_COMP_00" + std::to_string(i);
  const auto fillAndDelete = [&names](CQORObjTree& tree, int area) {
    const std::string areaName = "Area" + std::to_string(area);
    tree.AddArea("S", areaName.c_str(), nullptr, QOR_ORIGIN_SIMULATOR);
    for (const std::string& name : names) {
      tree.AddTaComp("S", areaName.c_str(), name.c_str(), name.c_str(), nullptr);
    }
    tree.Delete(tree.GetAreaId("S", areaName.c_str()));
  };
  for (auto _ : state) {
    std::unique_ptr<CQORObjTree> tree = Library::MakeTree();
    tree->AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
    // The first area makes what every area needs (the id table's pages, the
    // text lists' pools) before the measure begins.
    fillAndDelete(*tree, 0);
    HeapMeasure measure;
    for (int area = 1; area <= kMeasuredAreas; ++area) fillAndDelete(*tree, area);
    state.counters["bytes_left_per_area"] =
        static_cast<double>(measure.Since().liveBytes) / kMeasuredAreas;
  }
}
BENCHMARK(BM_HeapLeftByADeletedArea)->Arg(1000)->Arg(100000)->Iterations(1)->Repetitions(1);

}  // namespace
}  // namespace bench
