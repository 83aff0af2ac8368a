// What the undo journal's own operations refuse: turning the journal on or
// off while an operation or a group runs, ending a group none began, and
// what each reads or clears with the journal off.
#include <gtest/gtest.h>

#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"

namespace {

TEST(UndoRefusals, TheJournalsOwnOperationsRefuseWhatNoStepAllows) {
  CQORObjTree tree;
  // Off: nothing to end, count or clear.
  EXPECT_EQ(tree.EndUndoStep(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  EXPECT_EQ(tree.BeginUndoStep(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  tree.ClearUndo();
  EXPECT_EQ(tree.UndoSteps(), 0U);
  EXPECT_EQ(tree.RedoSteps(), 0U);
  // On, with no group begun.
  ASSERT_EQ(tree.EnableUndo(4), 1);
  EXPECT_EQ(tree.EndUndoStep(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
  // Inside a group the journal is neither turned off nor resized.
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(tree.EnableUndo(0), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_LOCKED);
  EXPECT_EQ(tree.EnableUndo(8), 0);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  EXPECT_EQ(tree.UndoSteps(), 1U);
  // Nor inside a deletion callback.
  CallbackRecorder recorder;
  CallbackRecorder::current = &recorder;
  int during = -1;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_SOURCE_DELETED) during = tree.EnableUndo(0);
  };
  tree.SetCallBack(&CallbackRecorder::Hook);
  ASSERT_EQ(tree.Delete(tree.GetSourceId("S")), 1);
  tree.SetCallBack(nullptr);
  CallbackRecorder::current = nullptr;
  EXPECT_EQ(during, 0);
  EXPECT_EQ(tree.UndoSteps(), 2U);
  // Off again: the steps go.
  ASSERT_EQ(tree.EnableUndo(0), 1);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  EXPECT_EQ(tree.Undo(), 0);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_STEP);
}

}  // namespace
