// The failure record: what LastFailure() gives after each changing operation,
// the order of precedence where several reasons hold, that calls made from
// inside a callback do not show through, and that reads never write it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"

namespace {

// Every test gets a fresh tree with source S, area A, a model, a component and a process stream,
// their ids kept in the members, and a recorder that sees only what happens after SetUp. Tests
// change the tree, read LastFailure() and, where it matters, act from inside a callback through
// recorder.onCall.
class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetCallBack takes Hook without an object, so this static pointer is what ties the hook to
    // the recorder of the running test. It has to be set before the hook can be called.
    CallbackRecorder::current = &recorder;
    source = tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    model = tree.AddSimModel("S", "A", "M", nullptr, nullptr);
    comp = tree.AddTaComp("S", "A", "TAVRIN_COMP_00c1", nullptr, nullptr);
    stream = tree.AddProcessStream("S", "p", nullptr);
    // A 0 means that the source or the stream was not added. The fatal check then ends SetUp
    // before the hook is installed, and the test body is not run.
    ASSERT_NE(stream, 0UL);
    // Installed after the adds, so the recorder starts empty and a test can require that no call
    // was made.
    tree.SetCallBack(CallbackRecorder::Hook);
  }
  void TearDown() override {
    // The hook goes off first, so the tree cannot call it once no recorder is current. This also
    // matters because recorder is declared after tree and is therefore destroyed before it.
    tree.SetCallBack(nullptr);
    CallbackRecorder::current = nullptr;
  }

  CQORObjTree tree;
  CallbackRecorder recorder;
  unsigned long source = 0, area = 0, model = 0, comp = 0, stream = 0;
};

// One failing call and the reason it must record. The lambdas capture nothing: they get the tree
// and the model id as arguments and look up anything else by name.
struct FailureCase {
  const char* what;
  // Gives the operation's own result, cast where it is not an id, so that one comparison with 0
  // serves every row.
  std::function<unsigned long(CQORObjTree&, unsigned long model)> run;
  enumQORFailure expected;
};

// Each operation fails for one reason, or (where several hold) for the first
// of LOCKED, NO_NAME, BAD_CLASS, the path from the top, NAME_TAKEN.
// Hosts store and compare the codes: their values stay as published, new
// ones only at the end.
TEST(FailureCodes, KeepTheirPublishedValues) {
  const struct {
    enumQORFailure code;
    int value;
  } cases[] = {
      {QOR_FAILURE_NONE, 0},         {QOR_FAILURE_NO_SOURCE, 1}, {QOR_FAILURE_NO_AREA, 2},
      {QOR_FAILURE_NO_CONTAINER, 3}, {QOR_FAILURE_NO_OBJECT, 4}, {QOR_FAILURE_NAME_TAKEN, 5},
      {QOR_FAILURE_NO_NAME, 6},      {QOR_FAILURE_BAD_CLASS, 7}, {QOR_FAILURE_RANGE_EXHAUSTED, 8},
      {QOR_FAILURE_LOCKED, 9},       {QOR_FAILURE_NO_LIST, 10},  {QOR_FAILURE_IO, 11},
      {QOR_FAILURE_BAD_SNAPSHOT, 12}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<int>(c.code), c.value);
  // A callback reason, from the other enumeration, is pinned too: a new reason put in before it
  // that moved it off 9 would fail here.
  EXPECT_EQ(static_cast<int>(QOR_REASON_TREE_REPLACED), 9);
}

// The rows run one after another on the same tree, so each must leave it as it was: later rows
// still need S, A and the component under their names.
TEST_F(FailureTest, EachFailingOperationRecordsItsReason) {
  const FailureCase cases[] = {
      {"AddSource null",
       [](CQORObjTree& t, unsigned long) { return t.AddSource(nullptr, nullptr, QOR_ORIGIN_USER); },
       QOR_FAILURE_NO_NAME},
      {"AddSource taken",
       [](CQORObjTree& t, unsigned long) { return t.AddSource("s", nullptr, QOR_ORIGIN_USER); },
       QOR_FAILURE_NAME_TAKEN},
      {"AddArea null name, no source",
       [](CQORObjTree& t, unsigned long) {
         // Source X does not exist either, so two reasons hold; the missing name is reported
         // because it is checked before the path.
         return t.AddArea("X", nullptr, nullptr, QOR_ORIGIN_USER);
       },
       QOR_FAILURE_NO_NAME},
      {"AddArea no source",
       [](CQORObjTree& t, unsigned long) { return t.AddArea("X", "A", nullptr, QOR_ORIGIN_USER); },
       QOR_FAILURE_NO_SOURCE},
      {"AddArea taken",
       [](CQORObjTree& t, unsigned long) { return t.AddArea("S", "a", nullptr, QOR_ORIGIN_USER); },
       QOR_FAILURE_NAME_TAKEN},
      {"AddSimModel null name, no source",
       [](CQORObjTree& t, unsigned long) {
         return t.AddSimModel("X", "A", nullptr, nullptr, nullptr);
       },
       QOR_FAILURE_NO_NAME},
      {"AddSimModel no source, no area",
       [](CQORObjTree& t, unsigned long) {
         // Both X and Y are missing. The path is walked from the top, so the source is reported
         // and the area is not reached.
         return t.AddSimModel("X", "Y", "M2", nullptr, nullptr);
       },
       QOR_FAILURE_NO_SOURCE},
      {"AddSimModel no area",
       [](CQORObjTree& t, unsigned long) {
         return t.AddSimModel("S", "Y", "M2", nullptr, nullptr);
       },
       QOR_FAILURE_NO_AREA},
      {"AddSimModel null area",
       [](CQORObjTree& t, unsigned long) {
         // A null area counts as an area that is not found. NO_NAME is kept for the name of the
         // object being added.
         return t.AddSimModel("S", nullptr, "M2", nullptr, nullptr);
       },
       QOR_FAILURE_NO_AREA},
      {"AddSimModel taken",
       [](CQORObjTree& t, unsigned long) { return t.AddSimModel("S", "A", "m", nullptr, nullptr); },
       QOR_FAILURE_NAME_TAKEN},
      {"AddTaComp null name",
       [](CQORObjTree& t, unsigned long) {
         return t.AddTaComp("S", "A", nullptr, nullptr, nullptr);
       },
       QOR_FAILURE_NO_NAME},
      {"AddTaComp no source",
       [](CQORObjTree& t, unsigned long) {
         return t.AddTaComp(nullptr, "A", "c", nullptr, nullptr);
       },
       QOR_FAILURE_NO_SOURCE},
      {"AddTaComp no area",
       [](CQORObjTree& t, unsigned long) { return t.AddTaComp("S", "B", "c", nullptr, nullptr); },
       QOR_FAILURE_NO_AREA},
      {"AddTaComp taken",
       [](CQORObjTree& t, unsigned long) {
         // Differs from the fixture's component only in the case of the C, so the name is taken:
         // names are compared without regard to case.
         return t.AddTaComp("S", "A", "TAVRIN_COMP_00C1", nullptr, nullptr);
       },
       QOR_FAILURE_NAME_TAKEN},
      {"AddStream empty name, bad class, no source",
       [](CQORObjTree& t, unsigned long) { return t.AddStream("X", "", 1, nullptr); },
       QOR_FAILURE_NO_NAME},
      {"AddStream bad class, no source",
       [](CQORObjTree& t, unsigned long) { return t.AddStream("X", "q", 1, nullptr); },
       QOR_FAILURE_BAD_CLASS},
      {"AddStream empty source",
       [](CQORObjTree& t, unsigned long) { return t.AddUserStream("", "q", nullptr); },
       QOR_FAILURE_NO_SOURCE},
      {"AddStream no source",
       [](CQORObjTree& t, unsigned long) { return t.AddUtilityStream("X", "q", nullptr); },
       QOR_FAILURE_NO_SOURCE},
      {"AddStream taken in another class",
       [](CQORObjTree& t, unsigned long) { return t.AddPremapStream("S", "P", nullptr); },
       QOR_FAILURE_NAME_TAKEN},
      {"AddMappedTaComp no model, null name",
       [](CQORObjTree& t, unsigned long) {
         // The model is looked up before the component is added, so id 0 gives NO_OBJECT here,
         // ahead of the null name that would otherwise come first.
         return t.AddMappedTaComp("S", "A", nullptr, 0, nullptr, nullptr);
       },
       QOR_FAILURE_NO_OBJECT},
      {"AddMappedTaComp the add fails",
       [](CQORObjTree& t, unsigned long m) {
         // The model exists, so the call gets as far as adding the component, and the reason
         // recorded by that add is the one that remains.
         return t.AddMappedTaComp("S", "B", "c", m, nullptr, nullptr);
       },
       QOR_FAILURE_NO_AREA},
      {"SetMappingLink swapped ids",
       [](CQORObjTree& t, unsigned long m) {
         // Both ids belong to existing objects, but the model must come first and the component
         // second. An id of the wrong kind counts as no object.
         return static_cast<unsigned long>(
             t.SetMappingLink(t.GetTaCompId("S", "A", "TAVRIN_COMP_00c1"), m));
       },
       QOR_FAILURE_NO_OBJECT},
      {"RemoveMappingLink of a model",
       [](CQORObjTree& t, unsigned long m) {
         return static_cast<unsigned long>(t.RemoveMappingLink(m));
       },
       QOR_FAILURE_NO_OBJECT},
      {"SetDisplayName null text, no object",
       [](CQORObjTree& t, unsigned long) {
         // Nothing has id 0, yet the null text is what gets reported: the text is checked before
         // the object.
         return static_cast<unsigned long>(t.SetDisplayName(0, nullptr));
       },
       QOR_FAILURE_NO_NAME},
      {"SetDisplayName no object",
       [](CQORObjTree& t, unsigned long) {
         // One past the last premap stream id, so the number lies in no range at all.
         return static_cast<unsigned long>(t.SetDisplayName(62000001, "x"));
       },
       QOR_FAILURE_NO_OBJECT},
      {"Delete id of nothing",
       [](CQORObjTree& t, unsigned long) { return static_cast<unsigned long>(t.Delete(0UL)); },
       QOR_FAILURE_NO_OBJECT},
      {"Delete null node",
       [](CQORObjTree& t, unsigned long) {
         // The cast chooses the overload: a bare nullptr would fit both the node and the list
         // version. The two differ in their reason, NO_OBJECT for a node and NO_LIST for a list.
         return static_cast<unsigned long>(t.Delete(static_cast<CQORObjTreeNode*>(nullptr)));
       },
       QOR_FAILURE_NO_OBJECT},
      {"Delete null list",
       [](CQORObjTree& t, unsigned long) {
         return static_cast<unsigned long>(t.Delete(static_cast<CIdList*>(nullptr)));
       },
       QOR_FAILURE_NO_LIST},
      {"DeleteSet null list",
       [](CQORObjTree& t, unsigned long) {
         return static_cast<unsigned long>(t.DeleteSet(nullptr, QOR_NODE_AREA));
       },
       QOR_FAILURE_NO_LIST},
      {"DeleteStreamsSet null list",
       [](CQORObjTree& t, unsigned long) {
         return static_cast<unsigned long>(t.DeleteStreamsSet(nullptr, nullptr, QOR_NODE_UNKNOWN));
       },
       QOR_FAILURE_NO_LIST},
      {"DeleteArea of a source node",
       [](CQORObjTree& t, unsigned long) {
         // The node exists but is a source, so DeleteArea refuses it. Were it deleted, the next
         // row would find no S.
         return static_cast<unsigned long>(t.DeleteArea(t.GetSourceNode("S")));
       },
       QOR_FAILURE_NO_OBJECT},
      {"DeleteStream of a node of another tree",
       [](CQORObjTree& t, unsigned long) {
         // The copy has a stream with the same source and name, but its node is a different one.
         // Only the node's own tree may delete it.
         CQORObjTree copy(t);
         return static_cast<unsigned long>(t.DeleteStream(copy.GetStreamNode("S", "p", 0)));
       },
       QOR_FAILURE_NO_OBJECT},
  };
  for (const FailureCase& c : cases) {
    // A success first, so that a failure that records nothing is seen.
    ASSERT_EQ(tree.SetDisplayName(source, "S"), 1);
    ASSERT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
    EXPECT_EQ(c.run(tree, model), 0UL) << c.what;
    EXPECT_EQ(tree.LastFailure(), c.expected) << c.what;
  }
  // Neither the failed calls nor the successful SetDisplayName calls between them may reach the
  // callback.
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(FailureTest, EachSucceedingOperationClearsTheRecord) {
  // The order matters, since each step needs what earlier ones left: N before its area, the link
  // before its removal, the component and model before their area goes. The lambdas capture by
  // reference, so lookups such as GetNode(stream) run only when their turn comes.
  const std::function<unsigned long()> operations[] = {
      [&] { return tree.AddSource("N", nullptr, QOR_ORIGIN_USER); },
      [&] { return tree.AddArea("N", "A", nullptr, QOR_ORIGIN_USER); },
      [&] { return tree.AddSimModel("N", "A", "M", nullptr, nullptr); },
      [&] { return tree.AddTaComp("N", "A", "c", nullptr, nullptr); },
      [&] { return tree.AddStream("N", "s", 3305, nullptr); },
      [&] { return tree.AddMappedTaComp("N", "A", "d", model, nullptr, nullptr); },
      [&] { return static_cast<unsigned long>(tree.SetMappingLink(model, comp)); },
      [&] { return static_cast<unsigned long>(tree.RemoveMappingLink(comp)); },
      [&] { return static_cast<unsigned long>(tree.Delete(tree.GetNode(stream))); },
      [&] { return static_cast<unsigned long>(tree.DeleteTaComp(tree.GetNode(comp))); },
      [&] {
        CIdList ids;
        ids.AddId(model);
        return static_cast<unsigned long>(tree.DeleteSet(&ids, QOR_NODE_SIM_MODEL));
      },
      [&] { return static_cast<unsigned long>(tree.Delete(area)); },
      [&] { return static_cast<unsigned long>(tree.DeleteAllSources()); },
  };
  for (const auto& operation : operations) {
    // Leaves a known failure and changes nothing in the tree, so a NONE afterwards can only have
    // been written by the operation under test.
    ASSERT_EQ(tree.AddSource(nullptr, nullptr, QOR_ORIGIN_USER), 0UL);
    ASSERT_EQ(tree.LastFailure(), QOR_FAILURE_NO_NAME);
    EXPECT_NE(operation(), 0UL);
    EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
  }
}

TEST_F(FailureTest, EveryStructuralChangeInsideADeletionCallbackIsLocked) {
  std::vector<enumQORFailure> inside;
  bool assigned = false;
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    // Lets the block run for the area's own report only, so that inside receives exactly five
    // entries.
    if (reason != QOR_REASON_AREA_DELETED) return;
    tree.AddSource(nullptr, nullptr, QOR_ORIGIN_USER);  // NO_NAME, were it not locked
    inside.push_back(tree.LastFailure());
    // Outside a callback id 0 would give NO_OBJECT. LOCKED shows that the lock is tested before
    // the arguments, and the same goes for the link below.
    tree.Delete(0UL);
    inside.push_back(tree.LastFailure());
    tree.SetMappingLink(0, 0);
    inside.push_back(tree.LastFailure());
    CQORObjTree empty;
    // Assignment gives no result to compare, so the refusal shows in the record, and at the end of
    // the test in S still being there.
    tree = empty;
    assigned = true;
    inside.push_back(tree.LastFailure());
    // Allowed inside a deletion callback, so it records its own outcome.
    tree.SetDisplayName(comp, nullptr);
    inside.push_back(tree.LastFailure());
  };
  EXPECT_EQ(tree.Delete(area), 1);
  EXPECT_TRUE(assigned);
  const std::vector<enumQORFailure> expected = {QOR_FAILURE_LOCKED, QOR_FAILURE_LOCKED,
                                                QOR_FAILURE_LOCKED, QOR_FAILURE_LOCKED,
                                                QOR_FAILURE_NO_NAME};
  EXPECT_EQ(inside, expected);
  // The outer deletion succeeded: the calls made inside do not show through.
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
  EXPECT_NE(tree.GetSourceNode("S"), nullptr);
}

TEST_F(FailureTest, AFailureInsideAnAddingCallbackDoesNotShowThrough) {
  enumQORFailure inside = QOR_FAILURE_NONE;
  // The nested AddArea fails and so causes no further callback, which keeps this from calling
  // itself. Its reason is NAME_TAKEN and not LOCKED: a callback for an add may change the tree.
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason) {
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    inside = tree.LastFailure();
  };
  EXPECT_NE(tree.AddSource("T", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(inside, QOR_FAILURE_NAME_TAKEN);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
}

// The component's own callback deleted it: the mapped add gives 0 and says
// there is no object to map, although the component was added first.
TEST_F(FailureTest, AMappedAddWhoseCallbackDeletedTheComponentFindsNoObject) {
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    // Tests the reason so that only the add triggers the deletion, not a report that the deletion
    // itself makes.
    if (reason == QOR_REASON_TACOMP_ADDED) tree.Delete(id);
  };
  EXPECT_EQ(tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_00c2", model, nullptr, nullptr), 0UL);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NO_OBJECT);
  // AddTaComp itself did add it: success, although it is gone again.
  EXPECT_NE(tree.AddTaComp("S", "A", "TAVRIN_COMP_00c3", nullptr, nullptr), 0UL);
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
}

TEST_F(FailureTest, AnExhaustedRangeIsTheLastReasonChecked) {
  // A tree of its own, with no callback and the whole source range still free.
  CQORObjTree full;
  // Both ends belong to the range, hence the 1: ids 10001 to 10003 would be 10003 - 10001 + 1 = 3
  // sources.
  const unsigned long sources = QOR_LAST_SOURCE_ID - QOR_FIRST_SOURCE_ID + 1;
  for (unsigned long i = 0; i < sources; ++i) {
    // The numbers serve as distinct names, from "0" upwards, so "7" is sure to be taken below.
    ASSERT_NE(full.AddSource(std::to_string(i).c_str(), nullptr, QOR_ORIGIN_USER), 0UL);
  }
  EXPECT_EQ(full.AddSource("one more", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(full.LastFailure(), QOR_FAILURE_RANGE_EXHAUSTED);
  // A name taken comes before the exhausted range.
  EXPECT_EQ(full.AddSource("7", nullptr, QOR_ORIGIN_USER), 0UL);
  EXPECT_EQ(full.LastFailure(), QOR_FAILURE_NAME_TAKEN);
  EXPECT_EQ(full.Validate(), 1);
}

TEST_F(FailureTest, ReadsAndCopiesLeaveOrStartTheRecord) {
  // Sets NAME_TAKEN as the mark that everything up to the copy must leave standing.
  ASSERT_EQ(tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER), 0UL);
  CIdList list;
  char text[64];
  tree.GetSourceNode("nothing");
  // Id 0 and, further down, a null list make these reads find nothing; even then they record no
  // failure.
  tree.GetInfoSource(0, text, sizeof text, nullptr, 0);
  tree.GetSourceAreas(0, &list);
  tree.GetImpactIds(0, nullptr);
  tree.Validate();
  tree.SetCallBack(nullptr);
  const CQORObjTree& reading = tree;
  reading.GetCmpMap();
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NAME_TAKEN);
  // The copy takes over the objects but not the failure: its record starts at NONE while the
  // original still holds NAME_TAKEN.
  const CQORObjTree copy(tree);
  EXPECT_EQ(copy.LastFailure(), QOR_FAILURE_NONE);
  CQORObjTree& self = tree;
  // Assigning a tree to itself counts as a change that succeeded, so the old failure is cleared.
  tree = self;
  EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_NONE);
}

}  // namespace
