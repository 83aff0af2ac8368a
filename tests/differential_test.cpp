// The library against an independent model of the tree, over a fixed set of
// generated operation sequences (see tests/differential/driver.h). A mismatch
// prints the seed and a shrunk sequence that reproduces it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "differential/driver.h"

namespace {

using differential::Code;
using differential::Op;
using differential::Options;
using differential::Result;

struct SeedRange {
  const char* what;
  std::uint64_t first;
  std::uint64_t count;
  std::size_t bytes;   // per sequence
  std::size_t maxOps;  // per sequence
};

// Short sequences hit the edge cases of small trees (first ids, empty
// collections, reuse right after a release); long ones grow trees in which
// cascades cross areas and sources.
const SeedRange kRanges[] = {
    {"short sequences", 1, 80, 600, 40},
    {"long sequences", 1000, 10, 6000, 300},
};

TEST(DifferentialTest, LibraryBehavesAsTheModelOnGeneratedSequences) {
  for (const SeedRange& range : kRanges) {
    Options options;
    options.maxOps = range.maxOps;
    for (std::uint64_t seed = range.first; seed < range.first + range.count; ++seed) {
      const Result result = differential::RunSeed(seed, range.bytes, options);
      ASSERT_TRUE(result.ok) << range.what << ", seed " << seed << ":\n"
                             << differential::Report(result);
    }
  }
}

// The same sequences on trees that keep an undo journal: recording changes
// no result, callback, failure reason or state the driver compares; and the
// driver undoes and redoes steps and groups them, against a model that keeps
// a whole copy of itself per step.
TEST(DifferentialTest, AnUndoJournalChangesNothingTheHostSees) {
  for (const SeedRange& range : kRanges) {
    Options options;
    options.maxOps = range.maxOps;
    options.undoSteps = 8;
    for (std::uint64_t seed = range.first; seed < range.first + range.count; ++seed) {
      const Result result = differential::RunSeed(seed, range.bytes, options);
      ASSERT_TRUE(result.ok) << range.what << ", seed " << seed << ":\n"
                             << differential::Report(result);
    }
  }
}

// The source range holds 40 000 ids, too many for generated sequences to
// reach. Filled to the last id, the range refuses the next add
// (RANGE_EXHAUSTED); a deletion gives its id back, which the next add takes,
// and the one after it is refused again. Callbacks, results and failures are
// compared step by step with the model, and the states at the end.
TEST(DifferentialTest, SourceRangeRunsOutAndHandsOutReleasedIdsAgain) {
  constexpr unsigned long kFirst = 10001;
  constexpr int kCapacity = 40000;
  auto add = [](const std::string& name) {
    Op op;
    op.code = Code::kAddSource;
    op.text[0] = name;
    return op;
  };
  auto remove = [](unsigned long id) {
    Op op;
    op.code = Code::kDeleteId;
    op.id = id;
    return op;
  };
  std::vector<Op> ops;
  for (int i = 0; i < kCapacity; ++i) ops.push_back(add("s" + std::to_string(i)));
  const std::size_t firstRefused = ops.size();
  ops.push_back(add("one too many"));
  ops.push_back(remove(kFirst + 17));
  ops.push_back(remove(kFirst + 3));
  const std::size_t firstReused = ops.size();
  ops.push_back(add("again 1"));
  ops.push_back(add("again 2"));
  const std::size_t secondRefused = ops.size();
  ops.push_back(add("again 3"));

  Options options;
  options.maxOps = ops.size();
  options.dumpEvery = 0;      // the states are compared at the end
  options.validateEvery = 0;  // each Validate walks all sources: at the end
  options.shrink = false;
  options.keepTraces = true;
  const Result result = differential::RunOps(ops, options);
  ASSERT_TRUE(result.ok) << differential::Report(result);
  ASSERT_EQ(result.traces.size(), ops.size());
  // QOR_FAILURE_RANGE_EXHAUSTED is 8; the second tree is left alone.
  EXPECT_EQ(result.traces[firstRefused - 1],
            "=> id=" + std::to_string(kFirst + kCapacity - 1) + " failures 0 0");
  EXPECT_EQ(result.traces[firstRefused], "=> id=0 failures 8 0");
  EXPECT_EQ(result.traces[firstReused], "=> id=" + std::to_string(kFirst + 17) + " failures 0 0");
  EXPECT_EQ(result.traces[firstReused + 1],
            "=> id=" + std::to_string(kFirst + 3) + " failures 0 0");
  EXPECT_EQ(result.traces[secondRefused], "=> id=0 failures 8 0");
}

}  // namespace
