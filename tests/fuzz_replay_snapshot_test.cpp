// Replays the snapshot loader's corpus: every input is loaded to a valid tree or refused with the
// target untouched.
#define LLVMFuzzerTestOneInput ReplaySnapshotInput
#include "fuzz/fuzz_snapshot.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus_replay.h"

namespace {

TEST(FuzzCorpusReplay, SnapshotCorpusRunsClean) {
  EXPECT_GT(fuzz_corpus::Replay("snapshot_corpus", ReplaySnapshotInput), 0U);
}

}  // namespace
