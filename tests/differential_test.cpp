// The library against an independent model of the tree, over a fixed set of
// generated operation sequences (see tests/differential/driver.h). A mismatch
// prints the seed and a shrunk sequence that reproduces it.
#include <gtest/gtest.h>

#include <cstdint>

#include "differential/driver.h"

namespace {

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

}  // namespace
