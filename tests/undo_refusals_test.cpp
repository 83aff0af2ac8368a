// What the undo journal's own operations refuse: turning the journal on or
// off while an operation or a group runs, ending a group none began, and
// what each reads or clears with the journal off; a group large enough that
// its step gives back the room its records grew by; and the map texts of a
// component filed under another key, through its deletion's undo and redo.
#include <gtest/gtest.h>

#include <string>

#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "talista/str_list.h"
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

namespace {

// A group of many operations is one step, undone and redone whole.
TEST(UndoLargeStep, AGroupOfManyAddsIsUndoneAndRedoneWhole) {
  CQORObjTree tree;
  ASSERT_EQ(tree.EnableUndo(2), 1);
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  for (int i = 0; i < 1500; ++i) {
    ASSERT_NE(tree.AddTaComp("S", "A", ("TAVRIN_COMP_" + std::to_string(10000 + i)).c_str(),
                             "shown", nullptr),
              0UL);
  }
  ASSERT_EQ(tree.EndUndoStep(), 1);
  ASSERT_EQ(tree.Undo(), 1);
  CIdList comps;
  tree.GetTreeTaCompIds(&comps);
  EXPECT_EQ(comps.GetLength(), 0U);
  CStrList shown;
  tree.GetCmpMap().GetTotalList(shown, 1);
  EXPECT_EQ(shown.GetLength(), 0U);
  ASSERT_EQ(tree.Redo(), 1);
  tree.GetTreeTaCompIds(&comps);
  EXPECT_EQ(comps.GetLength(), 1500U);
  EXPECT_EQ(tree.Validate(), 1);
}

}  // namespace

namespace {

std::string TextsUnder(const CQORObjTree& tree, const char* key, int selector) {
  CStrList list;
  if (tree.GetCmpMap().GetOneList(key, list, selector) == 0) return "<none>";
  CtaString joined;
  list.GetTextList(joined, "|");
  return joined.Text();
}

// A component filed under another spelling of its area's name, its display
// changed since: undoing its deletion files its texts back under that key,
// and redoing it takes them again, as do the deletions of its area.
TEST(UndoFilings, TextsFiledUnderAnotherKeyComeBackWithTheirComponent) {
  for (const bool wholeArea : {false, true}) {
    SCOPED_TRACE(wholeArea ? "its area deleted" : "the component deleted");
    CQORObjTree tree;
    ASSERT_EQ(tree.EnableUndo(4), 1);
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "Area", nullptr, QOR_ORIGIN_USER);
    const unsigned long comp = tree.AddTaComp("S", "AREA", "PREFIX-0123456Pump", "made", nullptr);
    ASSERT_NE(comp, 0UL);
    tree.SetDisplayName(comp, "changed");
    EXPECT_EQ(TextsUnder(tree, "AREA", 1), "made");
    ASSERT_EQ(tree.Delete(wholeArea ? tree.GetAreaId("S", "Area") : comp), 1);
    EXPECT_EQ(TextsUnder(tree, "AREA", 1), "");
    ASSERT_EQ(tree.Undo(), 1);
    EXPECT_EQ(TextsUnder(tree, "AREA", 1), "made");
    EXPECT_EQ(TextsUnder(tree, "AREA", 0), "Pump");
    EXPECT_EQ(tree.Validate(), 1);
    ASSERT_EQ(tree.Redo(), 1);
    EXPECT_EQ(TextsUnder(tree, "AREA", 1), "");
    ASSERT_EQ(tree.Undo(), 1);
    // Deleted once more, it takes back what its add filed.
    ASSERT_EQ(tree.Delete(comp), 1);
    EXPECT_EQ(TextsUnder(tree, "AREA", 1), "");
    EXPECT_EQ(tree.Validate(), 1);
  }
}

}  // namespace
