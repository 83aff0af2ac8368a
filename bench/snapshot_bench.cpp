// Snapshots of the benchmark project at n = 10^3 .. 10^6 components: saving
// to memory plus loading into a fresh tree, against filling the same tree
// through the adds, and the snapshot's size against the bytes of its texts.
//
// Each iteration times Save and Load by hand (UseManualTime); the fresh
// tree's making and the trees' destruction stay out of the figure.
// Counters: `fill_ratio` is (save + load) / fill, with the fill timed in each
// iteration just before the save, on the same shape; `bytes` the snapshot's
// size; `overhead_per_object` its bytes beyond those of the texts, per object
// (containers included).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_support.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

int Append(const void* bytes, std::size_t size, void* context) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), size);
  return 1;
}

std::size_t Length(const char* text) {
  return text != nullptr ? std::strlen(text) : 0;
}

struct TextCensus {
  std::size_t objects = 0;
  std::size_t textBytes = 0;
  void Count(const CQORObjTreeNode* node) {
    if (node == nullptr) return;
    ++objects;
    textBytes += Length(node->Name()) + Length(node->DisplayName()) + Length(node->Model()) +
                 Length(node->Config()) + Length(node->Source());
  }
  void CountList(const CQORObjTree& tree, const CIdList& ids) {
    for (CListNode* at = ids.GetFirst(); at != nullptr; at = ids.GetNext(at)) {
      Count(tree.GetNode(static_cast<unsigned long>(ids.Inspect(at))));
    }
  }
};

// Every object of the tree with the bytes of its texts, and the component
// map's keys and texts, through the public API.
TextCensus CensusOf(CQORObjTree& tree) {
  TextCensus census;
  CIdList sources;
  tree.GetSources(&sources, QOR_ORIGIN_UNKNOWN);
  census.CountList(tree, sources);
  for (CListNode* s = sources.GetFirst(); s != nullptr; s = sources.GetNext(s)) {
    const unsigned long sourceId = static_cast<unsigned long>(sources.Inspect(s));
    CIdList areas, streams;
    tree.GetSourceAreas(sourceId, &areas);
    tree.GetSourceStreamIds(sourceId, &streams, 0);
    census.CountList(tree, areas);
    census.CountList(tree, streams);
    for (CListNode* a = areas.GetFirst(); a != nullptr; a = areas.GetNext(a)) {
      CQORObjTreeNode* area = tree.GetNode(static_cast<unsigned long>(areas.Inspect(a)));
      census.Count(area->FindChildNode(QOR_CONTAINER_SIMULATOR_OBJECTS));
      census.Count(area->FindChildNode(QOR_CONTAINER_TAVRIN_OBJECTS));
      CIdList members;
      tree.GetAreaSimIds(area->Id(), &members);
      tree.GetAreaTaCompIds(area->Id(), &members);
      census.CountList(tree, members);
    }
  }
  for (int selector = 0; selector < 2; ++selector) {
    tree.GetCmpMap().VisitLists(
        selector,
        [](const char*, std::size_t keyLength, const CStrList& texts, void* context) {
          std::size_t& bytes = *static_cast<std::size_t*>(context);
          bytes += keyLength;
          for (const CDLLNode* at = texts.GetFirst(); at != nullptr; at = texts.GetNext(at)) {
            bytes += CStrList::Length(at);
          }
        },
        &census.textBytes);
  }
  return census;
}

// One round: fills a fresh tree through the adds, saves it to memory and
// loads that snapshot into another fresh tree, each step timed alone; both
// trees are destroyed untimed before the next round. Fill, save and load of a
// round all find the memory the round before freed, so the ratio compares
// like with like: a fill timed on fresh pages from the kernel against a load
// on reused ones (or the other way round) measures the kernel, not the code,
// and on this kind of machine a fresh page costs about as much as the work
// of the load that touches it.
struct SaveLoadRound {
  double fillSeconds = 0;
  double saveSeconds = 0;
  double loadSeconds = 0;
  double snapshotSeconds = 0;
  bool ok = false;
};

// `path` empty: to memory and back; else through that file.
SaveLoadRound RunSaveLoadRound(std::size_t n, std::string& bytes,
                               std::unique_ptr<CQORObjTree>& filled,
                               const std::string& path = std::string()) {
  SaveLoadRound round;
  filled = Library::MakeTree();
  bool filledOk = false;
  round.fillSeconds =
      SecondsOf([&] { filledOk = Library::Fill(*filled, ShapeOf(Layout::kSorted, n)); });
  auto loaded = std::make_unique<CQORObjTree>();
  bytes.clear();
  bool saved = false;
  round.saveSeconds = SecondsOf([&] {
    saved =
        filledOk && (path.empty() ? filled->Save(Append, &bytes) : filled->Save(path.c_str())) == 1;
  });
  round.loadSeconds = SecondsOf([&] {
    round.ok = saved && (path.empty() ? loaded->Load(bytes.data(), bytes.size())
                                      : loaded->Load(path.c_str())) == 1;
  });
  round.snapshotSeconds = round.saveSeconds + round.loadSeconds;
  return round;
}

// Counters: `fill_ratio` (save + load) / fill, `save_ratio` and
// `load_ratio` each half / fill. Through a file (`BM_SnapshotFileSaveLoad`)
// the file is the target's directory's, so that the save is durable (fsync)
// and the load maps it.
void SaveLoadRounds(benchmark::State& state, const std::string& path) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::string bytes;
  std::unique_ptr<CQORObjTree> filled;
  // An untimed first round, so that every timed one finds the memory of a
  // round before it (and the snapshot's buffer its room).
  if (!RunSaveLoadRound(n, bytes, filled, path).ok) {
    state.SkipWithError("filling, saving or loading failed");
    return;
  }
  double fillSeconds = 0;
  double saveSeconds = 0;
  double loadSeconds = 0;
  for (auto _ : state) {
    filled.reset();
    const SaveLoadRound round = RunSaveLoadRound(n, bytes, filled, path);
    state.SetIterationTime(round.snapshotSeconds);
    fillSeconds += round.fillSeconds;
    saveSeconds += round.saveSeconds;
    loadSeconds += round.loadSeconds;
    if (!round.ok) {
      state.SkipWithError("filling, saving or loading failed");
      return;
    }
  }
  if (!path.empty()) std::remove(path.c_str());
  const TextCensus census = CensusOf(*filled);
  state.counters["fill_ratio"] = (saveSeconds + loadSeconds) / fillSeconds;
  state.counters["save_ratio"] = saveSeconds / fillSeconds;
  state.counters["load_ratio"] = loadSeconds / fillSeconds;
  if (!path.empty()) {
    state.SetComplexityN(static_cast<std::int64_t>(n));
    return;
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["overhead_per_object"] =
      (static_cast<double>(bytes.size()) - static_cast<double>(census.textBytes)) /
      static_cast<double>(census.objects);
  state.SetComplexityN(static_cast<std::int64_t>(n));
}
void BM_SnapshotSaveLoad(benchmark::State& state) {
  SaveLoadRounds(state, std::string());
}
BENCHMARK(BM_SnapshotSaveLoad)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();

void BM_SnapshotFileSaveLoad(benchmark::State& state) {
  SaveLoadRounds(state, "qortree_bench_snapshot.qsnap");
}
BENCHMARK(BM_SnapshotFileSaveLoad)
    ->Apply(ComponentSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Complexity();

// The two halves alone, for profiling each: saving the project to memory, and
// loading that snapshot into a fresh tree.
void BM_SnapshotSave(benchmark::State& state) {
  CQORObjTree* tree = Library::Filled(Layout::kSorted, static_cast<std::size_t>(state.range(0)));
  if (tree == nullptr) {
    state.SkipWithError("filling the tree failed");
    return;
  }
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    bool ok = false;
    state.SetIterationTime(SecondsOf([&] { ok = tree->Save(Append, &bytes) == 1; }));
    if (!ok) {
      state.SkipWithError("saving failed");
      break;
    }
  }
}
BENCHMARK(BM_SnapshotSave)->Apply(ComponentSizes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SnapshotLoad(benchmark::State& state) {
  CQORObjTree* tree = Library::Filled(Layout::kSorted, static_cast<std::size_t>(state.range(0)));
  std::string bytes;
  if (tree == nullptr || tree->Save(Append, &bytes) != 1) {
    state.SkipWithError("filling or saving the tree failed");
    return;
  }
  for (auto _ : state) {
    auto loaded = std::make_unique<CQORObjTree>();
    bool ok = false;
    state.SetIterationTime(SecondsOf([&] { ok = loaded->Load(bytes.data(), bytes.size()) == 1; }));
    if (!ok) {
      state.SkipWithError("loading failed");
      break;
    }
  }
}
BENCHMARK(BM_SnapshotLoad)->Apply(ComponentSizes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
