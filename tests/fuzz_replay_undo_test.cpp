// Replays the undo journal's corpus: every script's undos and redos give back the snapshots they
// promise.
#define LLVMFuzzerTestOneInput ReplayUndoInput
#include "fuzz/fuzz_undo.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus_replay.h"

namespace {

TEST(FuzzCorpusReplay, UndoCorpusRunsClean) {
  EXPECT_GT(fuzz_corpus::Replay("undo_corpus", ReplayUndoInput), 0U);
}

}  // namespace
