// The callback with context: which tree calls, the host's pointer handed
// back, the one callback of either form at a time, the replaced-tree notice
// after an assignment, and copies without a callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"

namespace {

struct Heard {
  const CQORObjTree* tree;
  unsigned long id;
  enumQORObjTreeReason reason;
  bool objectThere;      // the tree handed over held the object named
  std::uint64_t models;  // the simulator models the tree held then
};

// A host's view of one tree, reached through the context pointer.
struct View {
  std::vector<Heard> heard;

  static void Hook(CQORObjTree* tree, unsigned long id, enumQORObjTreeReason reason,
                   void* context) {
    CIdList models;
    for (const char* source : {"S", "T"}) tree->GetSourceSimIds(tree->GetSourceId(source), &models);
    static_cast<View*>(context)->heard.push_back(
        {tree, id, reason, tree->GetNode(id) != nullptr, models.GetLength()});
  }
};

class CallbackExTest : public ::testing::Test {
 protected:
  void SetUp() override { CallbackRecorder::current = &recorder; }
  void TearDown() override { CallbackRecorder::current = nullptr; }

  CallbackRecorder recorder;
};

TEST_F(CallbackExTest, EachTreeHandsItsOwnContextAndItself) {
  // The views outlive the trees: destruction calls back too.
  View projectView, snapshotView;
  CQORObjTree project;
  CQORObjTree snapshot;
  project.SetCallBackEx(View::Hook, &projectView);
  snapshot.SetCallBackEx(View::Hook, &snapshotView);
  const unsigned long s = project.AddSource("S", nullptr, QOR_ORIGIN_USER);
  const unsigned long t = snapshot.AddSource("T", nullptr, QOR_ORIGIN_USER);
  project.Delete(s);
  ASSERT_EQ(projectView.heard.size(), 2u);
  EXPECT_EQ(projectView.heard[0].tree, &project);
  EXPECT_EQ(projectView.heard[0].reason, QOR_REASON_SOURCE_ADDED);
  EXPECT_EQ(projectView.heard[1].reason, QOR_REASON_SOURCE_DELETED);
  EXPECT_TRUE(projectView.heard[0].objectThere && projectView.heard[1].objectThere);
  ASSERT_EQ(snapshotView.heard.size(), 1u);
  EXPECT_EQ(snapshotView.heard[0].tree, &snapshot);
  EXPECT_EQ(snapshotView.heard[0].id, t);
}

TEST_F(CallbackExTest, SettingEitherFormReplacesTheOther) {
  View view;
  CQORObjTree tree;
  tree.SetCallBack(CallbackRecorder::Hook);
  tree.SetCallBackEx(View::Hook, &view);
  tree.AddSource("A", nullptr, QOR_ORIGIN_USER);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(view.heard.size(), 1u);
  tree.SetCallBack(CallbackRecorder::Hook);
  tree.AddSource("B", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(view.heard.size(), 1u);
  tree.SetCallBackEx(View::Hook, &view);
  tree.SetCallBackEx(nullptr, &view);
  tree.AddSource("C", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(view.heard.size(), 1u);
}

// Undo: the project is given its snapshot back. The view hears the project's
// objects go, then once that the tree now holds the copy, as the last step.
TEST_F(CallbackExTest, AssignmentTellsOnceAfterItsDeletionsThatTheTreeWasReplaced) {
  View view;
  CQORObjTree project;
  project.AddSource("S", nullptr, QOR_ORIGIN_USER);
  project.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  CQORObjTree snapshot(project);
  project.AddSimModel("S", "A", "M", nullptr, nullptr);
  project.SetCallBackEx(View::Hook, &view);
  project = snapshot;
  ASSERT_EQ(view.heard.size(), 4u);
  EXPECT_EQ(view.heard[0].reason, QOR_REASON_SOURCE_DELETED);
  EXPECT_EQ(view.heard[2].reason, QOR_REASON_SIMMODEL_DELETED);
  const Heard& last = view.heard.back();
  EXPECT_EQ(last.reason, QOR_REASON_TREE_REPLACED);
  EXPECT_EQ(last.id, 0UL);
  EXPECT_EQ(last.tree, &project);
  // By then the tree holds the copy (the snapshot's source, without the
  // model), so the view can rebuild from it.
  EXPECT_EQ(view.heard[2].models, 1u);
  EXPECT_EQ(last.models, 0u);
  EXPECT_NE(project.GetSourceNode("S"), nullptr);
  EXPECT_EQ(project.LastFailure(), QOR_FAILURE_NONE);
}

TEST_F(CallbackExTest, APlainCallbackNeverHearsTheReplacement) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  CQORObjTree other;
  tree.SetCallBack(CallbackRecorder::Hook);
  tree = other;
  const std::vector<CallbackCall> expected = {{10001, QOR_REASON_SOURCE_DELETED}};
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(CallbackExTest, RefusedOrSelfAssignmentTellsNothing) {
  View view;
  CQORObjTree tree;
  tree.SetCallBackEx(View::Hook, &view);
  CQORObjTree& self = tree;
  tree = self;
  EXPECT_TRUE(view.heard.empty());
  // From inside a deletion callback the assignment is refused.
  const unsigned long s = tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  view.heard.clear();
  CQORObjTree other;
  struct Assigner {
    CQORObjTree* other;
    int calls;
    enumQORFailure failure;
    static void Hook(CQORObjTree* tree, unsigned long, enumQORObjTreeReason, void* context) {
      auto* self = static_cast<Assigner*>(context);
      ++self->calls;
      *tree = *self->other;
      self->failure = tree->LastFailure();
    }
  } assigner{&other, 0, QOR_FAILURE_NONE};
  tree.SetCallBackEx(Assigner::Hook, &assigner);
  EXPECT_EQ(tree.Delete(s), 1);
  // Only the deletion was heard: no notice of a replacement that did not happen.
  EXPECT_EQ(assigner.calls, 1);
  EXPECT_EQ(assigner.failure, QOR_FAILURE_LOCKED);
}

TEST_F(CallbackExTest, CopiesGetNoCallback) {
  View view;
  CQORObjTree tree;
  tree.SetCallBackEx(View::Hook, &view);
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  CQORObjTree copy(tree);
  copy.AddSource("T", nullptr, QOR_ORIGIN_USER);
  copy.DeleteAllSources();
  EXPECT_EQ(view.heard.size(), 1u);
}

}  // namespace

namespace {

// A callback set from inside a running cascade takes over at once: the rest
// of the cascade calls it, the old one hears no more.
TEST_F(CallbackExTest, ACallbackSetInsideACascadeHearsTheRestOfIt) {
  View first, second;
  struct Switch {
    View* first;
    View* second;
  } switcher{&first, &second};
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  tree.AddTaComp("S", "A", "c", nullptr, nullptr);
  tree.SetCallBackEx(
      [](CQORObjTree* calling, unsigned long id, enumQORObjTreeReason reason, void* context) {
        auto& views = *static_cast<Switch*>(context);
        View::Hook(calling, id, reason, views.first);
        calling->SetCallBackEx(View::Hook, views.second);
      },
      &switcher);
  ASSERT_EQ(tree.Delete(tree.GetSourceId("S")), 1);
  ASSERT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(first.heard[0].reason, QOR_REASON_SOURCE_DELETED);
  // The area, its component and its model.
  EXPECT_EQ(second.heard.size(), 3u);
  tree.SetCallBack(nullptr);
}

}  // namespace
