// Heap bytes and blocks of one component map key: n areas, each with one
// short item text and one short display text, the key filed
//
// - "Map": through the map directly (AddItem, AddDispItem);
// - "Tree": through a tree, one component per area (AddTaComp);
// - "Loaded": in a tree loaded from a snapshot of that tree.
//
// The figures are what clearing the map gives back, per key: the entries of
// both maps, their index, the lists and their texts, and nothing of the
// tree's own. `BM_CompMapBytesPerArea` measures the same share of a tree of
// the benchmark project, per area.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "counting_allocator.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

enum class KeyFiling : int { kMap = 0, kTree = 1, kLoaded = 2 };

std::string AreaName(std::size_t area) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "aR%06zu", area);
  return buffer;
}

// A component name whose item text ("0000001_PmP") is short.
std::string ComponentName(std::size_t area) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "aR%06zu_eqUI%07zu_PmP", area, area);
  return buffer;
}

std::string DisplayName(std::size_t area) {
  return "Pump " + std::to_string(area);
}

int Append(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

std::unique_ptr<CQORObjTree> TreeOfKeys(std::size_t areas) {
  std::unique_ptr<CQORObjTree> tree = Library::MakeTree();
  tree->AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
  for (std::size_t area = 0; area < areas; ++area) {
    const std::string name = AreaName(area);
    tree->AddArea("S", name.c_str(), nullptr, QOR_ORIGIN_SIMULATOR);
    tree->AddTaComp("S", name.c_str(), ComponentName(area).c_str(), DisplayName(area).c_str(),
                    nullptr);
  }
  return tree;
}

// What clearing `map` gives back.
HeapCounts Cleared(CtaCompMap& map) {
  HeapMeasure measure;
  map.Clear();
  return measure.Since();
}

void Report(benchmark::State& state, const HeapCounts& cleared, std::size_t keys) {
  const double count = static_cast<double>(keys);
  state.counters["bytes_per_key"] = static_cast<double>(-cleared.liveBytes) / count;
  state.counters["blocks_per_key"] = static_cast<double>(-cleared.liveBlocks) / count;
}

void BM_CompMapKeyBytes(benchmark::State& state) {
  const KeyFiling filing = static_cast<KeyFiling>(state.range(0));
  const std::size_t keys = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    HeapCounts cleared;
    if (filing == KeyFiling::kMap) {
      CtaCompMap map;
      for (std::size_t area = 0; area < keys; ++area) {
        const std::string name = AreaName(area);
        map.AddItem(name.c_str(), ProjectShape::ItemText(ComponentName(area).c_str()).c_str());
        map.AddDispItem(name.c_str(), DisplayName(area).c_str());
      }
      cleared = Cleared(map);
    } else {
      std::unique_ptr<CQORObjTree> tree = TreeOfKeys(keys);
      if (filing == KeyFiling::kLoaded) {
        std::string bytes;
        std::unique_ptr<CQORObjTree> loaded = Library::MakeTree();
        if (tree->Save(Append, &bytes) != 1 || loaded->Load(bytes.data(), bytes.size()) != 1) {
          state.SkipWithError("the snapshot round failed");
          break;
        }
        tree = std::move(loaded);
      }
      cleared = Cleared(tree->GetCmpMap());
    }
    Report(state, cleared, keys);
  }
}
BENCHMARK(BM_CompMapKeyBytes)
    ->ArgNames({"filing", "keys"})
    ->ArgsProduct({{0, 1, 2}, {1000, 10000}})
    ->Iterations(1)
    ->Repetitions(1);

// The component map's share of a filled tree, per area: bytes and blocks
// that clearing the map gives back, on the small-areas layout (areas of 10
// components) and the sorted one (areas of 1 000).
void BM_CompMapBytesPerArea(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(1));
  const ProjectShape& shape = ShapeOf(static_cast<Layout>(state.range(0)), n);
  for (auto _ : state) {
    std::unique_ptr<CQORObjTree> tree = Library::MakeTree();
    if (!Library::Fill(*tree, shape)) {
      state.SkipWithError("filling the tree failed");
      break;
    }
    const HeapCounts cleared = Cleared(tree->GetCmpMap());
    const double areas = static_cast<double>(shape.Areas().size());
    state.counters["bytes_per_area"] = static_cast<double>(-cleared.liveBytes) / areas;
    state.counters["blocks_per_area"] = static_cast<double>(-cleared.liveBlocks) / areas;
  }
}
BENCHMARK(BM_CompMapBytesPerArea)
    ->ArgNames({"layout", "n"})
    ->Args({static_cast<int>(Layout::kSmallAreas), 10000})
    ->Args({static_cast<int>(Layout::kSmallAreas), 100000})
    ->Args({static_cast<int>(Layout::kSorted), 100000})
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace
}  // namespace bench
