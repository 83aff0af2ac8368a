// The undo journal's costs at 10^5 components (the benchmark project, one
// source of 100 areas):
//   - filling with the journal on (100 steps kept, each add one step)
//     against filling with it off: `ratio` is on / off, each timed in the
//     same round on the same memory;
//   - undoing the deletion of the source against the deletion itself:
//     `ratio` is undo / deletion, both timed in the same round;
//   - the journal's heap: per add (a step per add, 100 kept: the bytes of the
//     kept steps over their adds; and one import step of all adds over the
//     objects it added), and the deletion step's bytes over the deleted objects' own.
// Each iteration times by hand (UseManualTime); filling the tree for the
// deletion is not timed.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bench_support.h"
#include "counting_allocator.h"
#include "implementations.h"
#include "project_shape.h"

namespace bench {
namespace {

constexpr std::size_t kComponents = 100000;

void BM_UndoFill(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  const ProjectShape& shape = ShapeOf(Layout::kSorted, kComponents);
  double onSeconds = 0;
  double offSeconds = 0;
  bool onFirst = false;
  for (auto _ : state) {
    bool ok = true;
    // Each fill on the memory the other one freed, in turns, so that neither
    // is the one that always finds fresh pages.
    double seconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool journaled = (turn == 0) == onFirst;
      auto tree = Library::MakeTree();
      if (journaled) tree->EnableUndo(100);
      const double taken = SecondsOf([&] { ok = Library::Fill(*tree, shape) && ok; });
      (journaled ? onSeconds : offSeconds) += taken;
      if (journaled == on) seconds = taken;
    }
    onFirst = !onFirst;
    state.SetIterationTime(seconds);
    if (!ok) {
      state.SkipWithError("filling failed");
      return;
    }
  }
  state.counters["ratio"] = onSeconds / offSeconds;
}
BENCHMARK(BM_UndoFill)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_UndoSourceDeletion(benchmark::State& state) {
  const ProjectShape& shape = ShapeOf(Layout::kSorted, kComponents);
  double deleteSeconds = 0;
  double undoSeconds = 0;
  for (auto _ : state) {
    auto tree = Library::MakeTree();
    bool ok = Library::Fill(*tree, shape);
    CIdList sources;
    tree->GetSources(&sources, QOR_ORIGIN_UNKNOWN);
    const unsigned long source = static_cast<unsigned long>(sources.Inspect(sources.GetFirst()));
    tree->EnableUndo(100);
    deleteSeconds += SecondsOf([&] { ok = tree->Delete(source) == 1 && ok; });
    const double seconds = SecondsOf([&] { ok = tree->Undo() == 1 && ok; });
    undoSeconds += seconds;
    state.SetIterationTime(seconds);
    if (!ok) {
      state.SkipWithError("filling, deleting or undoing failed");
      return;
    }
  }
  state.counters["ratio"] = undoSeconds / deleteSeconds;
}
BENCHMARK(BM_UndoSourceDeletion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Heap per step, counted once (the figures do not vary between runs).
void BM_UndoMemory(benchmark::State& state) {
  const ProjectShape& shape = ShapeOf(Layout::kSorted, kComponents);
  double perAdd = 0;
  double perImportObject = 0;
  double deletionShare = 0;
  for (auto _ : state) {
    // The tree's own bytes, without a journal.
    long long plain = 0;
    {
      auto tree = Library::MakeTree();
      const HeapMeasure measure;
      Library::Fill(*tree, shape);
      plain = measure.Since().liveBytes;
    }
    // A step per add: the 100 steps kept cost what they keep beyond the tree.
    {
      auto tree = Library::MakeTree();
      tree->EnableUndo(100);
      const HeapMeasure measure;
      Library::Fill(*tree, shape);
      perAdd = static_cast<double>(measure.Since().liveBytes - plain) / 100.0;
    }
    // One import step of every add.
    std::unique_ptr<CQORObjTree> tree = Library::MakeTree();
    tree->EnableUndo(100);
    std::size_t adds = 0;
    {
      const HeapMeasure measure;
      tree->BeginUndoStep();
      Library::Fill(*tree, shape);
      tree->EndUndoStep();
      // Read before the id list below is made, which is no journal's.
      const long long bytes = measure.Since().liveBytes - plain;
      // Every object added: sources, areas, models, components, streams.
      CIdList all;
      tree->GetSources(&all, QOR_ORIGIN_UNKNOWN);
      const std::uint64_t sourceCount = all.GetLength();
      for (std::uint64_t i = 0; i < sourceCount; ++i) {
        std::uint64_t source = 0;
        all.GetAt(static_cast<std::uint32_t>(i), &source);
        tree->GetSourceImpactIds(static_cast<unsigned long>(source), &all);
      }
      adds = static_cast<std::size_t>(all.GetLength());
      perImportObject = static_cast<double>(bytes) / static_cast<double>(adds);
    }
    tree->ClearUndo();
    // The source's deletion: what the step keeps beyond the deleted objects
    // (which it keeps instead of freeing), over those objects' bytes.
    CIdList sources;
    tree->GetSources(&sources, QOR_ORIGIN_UNKNOWN);
    const unsigned long source = static_cast<unsigned long>(sources.Inspect(sources.GetFirst()));
    const HeapMeasure measure;
    tree->Delete(source);
    // Live bytes now: the kept objects stay, minus what the deletion freed
    // (collection entries), plus the step.
    const long long kept = measure.Since().liveBytes;
    deletionShare = static_cast<double>(kept) / static_cast<double>(plain);
    tree->ClearUndo();
  }
  state.counters["bytes_per_add_step"] = perAdd;
  state.counters["bytes_per_import_object"] = perImportObject;
  state.counters["deletion_step_over_tree"] = deletionShare;
}
BENCHMARK(BM_UndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
