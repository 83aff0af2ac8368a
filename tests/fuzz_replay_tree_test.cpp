// Replays the differential driver's corpus: every input runs the library against the model.
#define LLVMFuzzerTestOneInput ReplayTreeInput
#include "fuzz/fuzz_tree.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus_replay.h"

namespace {

TEST(FuzzCorpusReplay, TreeCorpusRunsClean) {
  EXPECT_GT(fuzz_corpus::Replay("corpus", ReplayTreeInput), 0U);
}

}  // namespace
