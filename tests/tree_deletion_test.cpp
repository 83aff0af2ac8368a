// The deletion cascade: callbacks before anything goes, dependants through
// their own deletions, reports in block order without the named object's id,
// ids released, and the structure locked while a deletion callback runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cascade_example.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "talista/id_list.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"
#include "tree_callback_recorder.h"

namespace {

using Ids = std::vector<unsigned long>;
using Calls = std::vector<CallbackCall>;

constexpr enumQORObjTreeReason kSourceGone = QOR_REASON_SOURCE_DELETED;
constexpr enumQORObjTreeReason kAreaGone = QOR_REASON_AREA_DELETED;
constexpr enumQORObjTreeReason kModelGone = QOR_REASON_SIMMODEL_DELETED;
constexpr enumQORObjTreeReason kTaCompGone = QOR_REASON_TACOMP_DELETED;

// The texts of `area`'s item list (selector 0) or display-item list (1),
// joined with commas; "<no entry>" when the map has no entry for `area`.
std::string MapTexts(CQORObjTree& tree, const char* area, int selector) {
  CStrList texts;
  // A missing entry is kept apart from one whose lists are empty: once an area's last filed
  // component is gone, the result is an empty string, not this marker.
  if (tree.GetCmpMap().GetOneList(area, texts, selector) == 0) return "<no entry>";
  CtaString joined;
  texts.GetTextList(joined, ",");
  return joined.Text();
}

// Runs each test on the cascade example: source S with area A (models m1, m2; components c1, c2),
// area B (m3, d1) and streams s1, s2. d1 is mapped to m1, c1 to m2, and c2 to none of the models;
// the expected lists below follow from these links.
class TreeDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids = BuildCascadeExample(tree);
    ASSERT_TRUE(AllSet(ids));
    CallbackRecorder::current = &recorder;
    // Set after the tree is built, so the additions go unrecorded and each test starts with an
    // empty record.
    tree.SetCallBack(CallbackRecorder::Hook);
  }
  // Members are destroyed in reverse order, so the recorder goes before the tree, whose destructor
  // calls back for what it still holds. Both pointers are cleared here so that no call reaches a
  // dead recorder.
  void TearDown() override {
    tree.SetCallBack(nullptr);
    CallbackRecorder::current = nullptr;
  }

  // Looks each id up in the tree. Released ids are handed out again, so this has to be asked
  // before anything new is added.
  bool Gone(std::initializer_list<unsigned long> gone) const {
    return std::all_of(gone.begin(), gone.end(),
                       [this](unsigned long id) { return tree.GetNode(id) == nullptr; });
  }
  bool Present(std::initializer_list<unsigned long> present) const {
    return std::none_of(present.begin(), present.end(),
                        [this](unsigned long id) { return tree.GetNode(id) == nullptr; });
  }

  CQORObjTree tree;
  CascadeIds ids{};
  CallbackRecorder recorder;
  CIdList report;
};

TEST_F(TreeDeletionTest, SourceCascadeCallsBackAndReportsInWalkOrder) {
  ASSERT_EQ(tree.Delete(ids.S, &report), 1);
  // Depth first: an object's callback comes before those of its dependants, and in an area the
  // components go before the models. d1 of area B is heard right after m1, the model it is mapped
  // to, which leaves only m3 when B's turn comes. The streams s1 and s2 are missing, as they go
  // silently.
  EXPECT_EQ(recorder.calls, (Calls{{ids.S, kSourceGone},
                                   {ids.A, kAreaGone},
                                   {ids.c1, kTaCompGone},
                                   {ids.c2, kTaCompGone},
                                   {ids.m1, kModelGone},
                                   {ids.d1, kTaCompGone},
                                   {ids.m2, kModelGone},
                                   {ids.B, kAreaGone},
                                   {ids.m3, kModelGone}}));
  // The report is ordered in blocks, not by call: the areas, then what A took (models, own
  // components, then d1 from outside), then m3 left in B, then the streams. S itself was named by
  // the caller and is left out.
  EXPECT_EQ(IdsOf(report),
            (Ids{ids.A, ids.B, ids.m1, ids.m2, ids.c1, ids.c2, ids.d1, ids.m3, ids.s1, ids.s2}));
  EXPECT_TRUE(
      Gone({ids.S, ids.A, ids.B, ids.m1, ids.m2, ids.m3, ids.c1, ids.c2, ids.d1, ids.s1, ids.s2}));
  EXPECT_EQ(tree.GetSourceId("S"), 0u);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, AreaAloneTakesTheComponentOfAnotherAreaMappedToItsModel) {
  ASSERT_EQ(tree.Delete(ids.A, &report), 1);
  EXPECT_EQ(IdsOf(report), (Ids{ids.m1, ids.m2, ids.c1, ids.c2, ids.d1}));
  EXPECT_EQ(recorder.calls, (Calls{{ids.A, kAreaGone},
                                   {ids.c1, kTaCompGone},
                                   {ids.c2, kTaCompGone},
                                   {ids.m1, kModelGone},
                                   {ids.d1, kTaCompGone},
                                   {ids.m2, kModelGone}}));
  EXPECT_TRUE(Gone({ids.A, ids.d1}));
  EXPECT_TRUE(Present({ids.S, ids.B, ids.m3, ids.s1, ids.s2}));
  CIdList rest;
  tree.GetAreaTaCompIds(ids.B, &rest);
  EXPECT_TRUE(rest.IsEmpty());
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, ModelTakesItsMappedComponentsOnly) {
  ASSERT_EQ(tree.Delete(ids.m1, &report), 1);
  EXPECT_EQ(IdsOf(report), Ids{ids.d1});
  EXPECT_EQ(recorder.calls, (Calls{{ids.m1, kModelGone}, {ids.d1, kTaCompGone}}));
  // Sharing area A with m1 does not bind c1 and c2 to it; only the mapping link counts.
  EXPECT_TRUE(Present({ids.B, ids.m3, ids.c1, ids.c2}));
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, ComponentTakesOnlyItsLinkAlong) {
  ASSERT_EQ(tree.Delete(ids.c1, &report), 1);
  EXPECT_TRUE(report.IsEmpty());
  EXPECT_EQ(recorder.calls, (Calls{{ids.c1, kTaCompGone}}));
  CIdList mapped;
  // The model is asked for its links after the deletion: c1 was the only component mapped to m2,
  // so a list that is not empty would name an object that is gone.
  ASSERT_EQ(tree.GetSimModelImpactIds(ids.m2, &mapped), 1);
  EXPECT_TRUE(mapped.IsEmpty());
  EXPECT_EQ(tree.Validate(), 1);
}

// The streams of a source go kind by kind but are reported in name order:
// each round of a kind must pass over the streams earlier rounds destroyed.
TEST_F(TreeDeletionTest, SourceStreamsOfEveryKindGoKindByKindAndReportInNameOrder) {
  ASSERT_NE(tree.AddSource("T", nullptr, QOR_ORIGIN_UNKNOWN), 0u);
  // The names put the kinds in mixed order, with the utility streams b and e on either side of two
  // other kinds, so a report sorted by kind would differ from one sorted by name.
  const unsigned long user = tree.AddUserStream("T", "a-user", nullptr);
  const unsigned long utility = tree.AddUtilityStream("T", "b-utility", nullptr);
  const unsigned long premap = tree.AddPremapStream("T", "c-premap", nullptr);
  const unsigned long process = tree.AddProcessStream("T", "d-process", nullptr);
  const unsigned long utility2 = tree.AddUtilityStream("T", "e-utility", nullptr);
  ASSERT_TRUE(user != 0 && utility != 0 && premap != 0 && process != 0 && utility2 != 0);
  ASSERT_EQ(tree.Delete(tree.GetSourceId("T"), &report), 1);
  EXPECT_EQ(IdsOf(report), (Ids{user, utility, premap, process, utility2}));
  EXPECT_TRUE(Gone({user, utility, premap, process, utility2}));
  // The utility streams went in name order, so they come back in it.
  EXPECT_EQ(tree.AddUtilityStream("S", "next", nullptr), utility);
  EXPECT_EQ(tree.AddUtilityStream("S", "after", nullptr), utility2);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, StreamGoesSilentlyAndLeavesTheReport) {
  report.AddId(99, 0);
  ASSERT_EQ(tree.Delete(ids.s1, &report), 1);
  EXPECT_EQ(IdsOf(report), Ids{99});
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(Gone({ids.s1}));
  EXPECT_TRUE(Present({ids.s2}));
}

TEST_F(TreeDeletionTest, ReportKeepsWhatItHeld) {
  report.AddId(7, 0);
  ASSERT_EQ(tree.Delete(ids.m2, &report), 1);
  EXPECT_EQ(IdsOf(report), (Ids{7, ids.c1}));
}

TEST_F(TreeDeletionTest, IdOfADependantDeletedEarlierInTheListIsSkipped) {
  CIdList list;
  // S takes A along, so A's own entry finds nothing when its turn comes. The call still returns 1,
  // and A is reported once, as S's first dependant.
  list.AddId(ids.S, 0);
  list.AddId(ids.A, 0);
  ASSERT_EQ(tree.Delete(&list, &report), 1);
  const Ids reported = IdsOf(report);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), ids.A), 1);
  EXPECT_EQ(reported.front(), ids.A);
  EXPECT_EQ(
      std::count(recorder.calls.begin(), recorder.calls.end(), CallbackCall{ids.A, kAreaGone}), 1);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, DuplicateIdsAreDeletedAndReportedOnce) {
  CIdList list;
  // c2 goes first, alone and with one callback. A then gives five more (A, c1, m1, d1, m2), which
  // makes the six expected below. The repeated ids, 0 and 62000001 find nothing and do not make
  // the call fail.
  for (unsigned long id : {ids.c2, ids.A, ids.c2, ids.A, 0UL, 62000001UL}) list.AddId(id, 0);
  ASSERT_EQ(tree.Delete(&list, &report), 1);
  EXPECT_EQ(IdsOf(report), (Ids{ids.m1, ids.m2, ids.c1, ids.d1}));  // c2 went on its own
  EXPECT_EQ(recorder.calls.size(), 6u);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, ListThatIsItsOwnReportIsWalkedOnce) {
  CIdList list;
  list.AddId(ids.A, 0);
  // Input and report are one list here. The ids appended while A is deleted must not be taken as
  // further objects to delete; the named A stays in front as part of what the list held.
  ASSERT_EQ(tree.Delete(&list, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.A, ids.m1, ids.m2, ids.c1, ids.c2, ids.d1}));
}

TEST_F(TreeDeletionTest, DeleteSetDeletesOnlyTheKindGiven) {
  CIdList list;
  for (unsigned long id : {ids.S, ids.B, ids.A, ids.s1}) list.AddId(id, 0);
  // B stands before A in the list, so d1 goes with its own area B and is reported after m3; when A
  // is deleted, m1 has no component left to take. S and s1 are of other kinds and are passed over.
  ASSERT_EQ(tree.DeleteSet(&list, QOR_NODE_AREA, &report), 1);
  EXPECT_EQ(IdsOf(report), (Ids{ids.m3, ids.d1, ids.m1, ids.m2, ids.c1, ids.c2}));  // list order
  EXPECT_TRUE(Gone({ids.A, ids.B}));
  EXPECT_TRUE(Present({ids.S, ids.s1, ids.s2}));
  for (QOR_OBJ_NODE_TYPE nothing : {QOR_NODE_UNKNOWN, QOR_NODE_COLLECTION}) {
    EXPECT_EQ(tree.DeleteSet(&list, nothing, &report), 1);
  }
  EXPECT_TRUE(Present({ids.S, ids.s1}));
}

TEST_F(TreeDeletionTest, StreamsSetDeletesTheStreamsOfTheListKindByKind) {
  const unsigned long p1 = tree.AddProcessStream("S", "p1", nullptr);
  const unsigned long p2 = tree.AddProcessStream("S", "p2", nullptr);
  CIdList list;
  for (unsigned long id : {p2, ids.A, ids.s1, p1}) list.AddId(id, 0);
  // With QOR_NODE_UNKNOWN the streams go whatever their kind, here the process streams p1 and p2
  // and the utility stream s1, while the area in the list is passed over. A null report is
  // accepted.
  ASSERT_EQ(tree.DeleteStreamsSet(&list, nullptr, QOR_NODE_UNKNOWN), 1);
  EXPECT_TRUE(Gone({p1, p2, ids.s1}));
  EXPECT_TRUE(Present({ids.A, ids.s2}));
  EXPECT_TRUE(recorder.calls.empty());
  // Within a kind the list's order holds: p2's id was released first, so it
  // is handed out first.
  EXPECT_EQ(tree.AddProcessStream("S", "next", nullptr), p2);
  EXPECT_EQ(tree.AddProcessStream("S", "after", nullptr), p1);
}

TEST_F(TreeDeletionTest, StreamsSetPassesAnyOtherKindOn) {
  CIdList list;
  for (unsigned long id : {ids.s2, ids.S}) list.AddId(id, 0);
  ASSERT_EQ(tree.DeleteStreamsSet(&list, &report, QOR_NODE_SOURCE), 1);
  EXPECT_TRUE(Gone({ids.S, ids.s2}));
  // Ten is the full count of S's dependants, s2 included. Had s2 been deleted on its own first, as
  // a named object, it would be missing and the length would be 9.
  EXPECT_EQ(report.GetLength(), 10u);
}

// A stream kind other than 0 deletes that kind only; a kind of no stream
// deletes the objects of that kind in the list.
TEST_F(TreeDeletionTest, StreamsSetWithOneKindDeletesOnlyThatKind) {
  CIdList list;
  for (unsigned long id : {ids.s1, ids.s2, ids.B, ids.m1}) list.AddId(id, 0);
  ASSERT_EQ(tree.DeleteStreamsSet(&list, &report, QOR_NODE_UTILITY_STREAM), 1);
  EXPECT_TRUE(Gone({ids.s1}));
  EXPECT_TRUE(Present({ids.s2, ids.B, ids.m1}));
  EXPECT_TRUE(report.IsEmpty());
  // The same list again, now for areas: the id of s1 finds nothing any more, and m1 stays because
  // it is a model.
  ASSERT_EQ(tree.DeleteStreamsSet(&list, &report, QOR_NODE_AREA), 1);
  EXPECT_TRUE(Gone({ids.B, ids.m3, ids.d1}));
  EXPECT_TRUE(Present({ids.s2, ids.m1}));
  EXPECT_EQ(IdsOf(report), (Ids{ids.m3, ids.d1}));
}

TEST_F(TreeDeletionTest, ReleasedIdsAreHandedOutAgain) {
  ASSERT_EQ(tree.Delete(ids.c2), 1);
  EXPECT_EQ(tree.AddTaComp("S", "B", "e1", nullptr, nullptr), ids.c2);
  ASSERT_EQ(tree.DeleteSource(tree.GetNode(ids.S), nullptr), 1);
  EXPECT_TRUE(Gone({ids.s1, ids.s2}));
  ASSERT_NE(tree.AddSource("S2", nullptr, QOR_ORIGIN_USER), 0u);
  EXPECT_EQ(tree.AddProcessStream("S2", "again", nullptr), ids.s2);
  // A was deleted before B, so of the two released area ids it comes back first. The new source
  // has to exist before either object can be added.
  EXPECT_EQ(tree.AddArea("S2", "again", nullptr, QOR_ORIGIN_USER), ids.A);
}

TEST_F(TreeDeletionTest, AllSourcesReportTheirDependantsButNoSourceId) {
  const unsigned long t = tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  const unsigned long tArea = tree.AddArea("T", "X", nullptr, QOR_ORIGIN_USER);
  recorder.calls.clear();
  ASSERT_EQ(tree.DeleteAllSources(&report), 1);
  // The block of S comes whole, as when it is deleted alone, followed by T's only dependant.
  // Neither S nor t is listed.
  EXPECT_EQ(IdsOf(report), (Ids{ids.A, ids.B, ids.m1, ids.m2, ids.c1, ids.c2, ids.d1, ids.m3,
                                ids.s1, ids.s2, tArea}));
  EXPECT_EQ(recorder.calls.front(), (CallbackCall{ids.S, kSourceGone}));
  EXPECT_EQ(recorder.calls.back(), (CallbackCall{tArea, kAreaGone}));
  EXPECT_TRUE(Gone({ids.S, t}));
  CIdList none;
  EXPECT_EQ(tree.DeleteAllSources(&none), 1);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, DestroyingATreeCallsBackForEverythingLeft) {
  {
    CQORObjTree doomed;
    BuildCascadeExample(doomed);
    recorder.calls.clear();
    doomed.SetCallBack(CallbackRecorder::Hook);
  }
  // The closing brace above destroyed the tree. The nine calls are one source, two areas, three
  // models and three components; the two streams are silent.
  EXPECT_EQ(recorder.calls.size(), 9u);
  EXPECT_EQ(recorder.calls.front().reason, kSourceGone);
}

// The deletions that end a tree lock its structure as every deletion does:
// an object added from inside them would outlive the cascade and its id.
struct AddWhileDestroyed {
  static CQORObjTree* dying;
  static std::vector<unsigned long> added;
  static void OnEvent(unsigned long, enumQORObjTreeReason reason) {
    // At the source's callback S and A still exist, so a 0 from the calls below comes from the
    // lock and not from a missing parent.
    if (reason != QOR_REASON_SOURCE_DELETED) return;
    added.push_back(dying->AddSource("Late", nullptr, QOR_ORIGIN_USER));
    added.push_back(dying->AddArea("S", "Late", nullptr, QOR_ORIGIN_USER));
    added.push_back(dying->AddTaComp("S", "A", "Late", nullptr, nullptr));
  }
};
CQORObjTree* AddWhileDestroyed::dying = nullptr;
std::vector<unsigned long> AddWhileDestroyed::added;

TEST(TreeDestructionTest, AddingFromTheDestructorsCallbacksIsRefused) {
  AddWhileDestroyed::added.clear();
  {
    CQORObjTree doomed;
    ASSERT_TRUE(AllSet(BuildCascadeExample(doomed)));
    AddWhileDestroyed::dying = &doomed;
    doomed.SetCallBack(AddWhileDestroyed::OnEvent);
  }  // a leak or a read of freed memory here fails the sanitizer run
  AddWhileDestroyed::dying = nullptr;
  EXPECT_EQ(AddWhileDestroyed::added, (Ids{0, 0, 0}));
}

// The component map files a component's texts under the area name as the
// host spelt it, and its deletion takes them back under that same key.
TEST_F(TreeDeletionTest, ComponentAddedUnderAnotherSpellingTakesItsMapEntriesAlong) {
  // The lower-case name finds area A, but the map files the texts under "a", so looking under "A"
  // at deletion would leave them behind.
  const unsigned long spelt = tree.AddTaComp("S", "a", "Component-name-other", "Other", nullptr);
  ASSERT_NE(spelt, 0u);
  EXPECT_EQ(MapTexts(tree, "a", 0), "-other");
  ASSERT_EQ(tree.Delete(spelt), 1);
  EXPECT_EQ(MapTexts(tree, "a", 0), "");
  EXPECT_EQ(MapTexts(tree, "a", 1), "");
}

// A value above 32 bits whose low bits are a real id names nothing, in an id
// argument (where unsigned long has 64 bits) and in an id list.
TEST_F(TreeDeletionTest, IdsAboveThirtyTwoBitsDeleteNothing) {
  // Two to the 32nd: cut to 32 bits, high + id is id again, so code that narrowed the value would
  // delete the real object.
  const std::uint64_t high = std::uint64_t{1} << 32;
  CIdList list;
  for (unsigned long id : {ids.S, ids.A, ids.c1, ids.s1}) list.AddId(high + id, 0);
  EXPECT_EQ(tree.Delete(&list, &report), 1);
  EXPECT_EQ(tree.DeleteSet(&list, QOR_NODE_AREA, &report), 1);
  EXPECT_EQ(tree.DeleteStreamsSet(&list, &report, QOR_NODE_UNKNOWN), 1);
  // Where unsigned long has 32 bits, the cast below would already drop the high part and pass a
  // real id, so the single-id check runs only with a wider type.
  if constexpr (sizeof(unsigned long) > 4) {
    for (unsigned long id : {ids.S, ids.A, ids.m1, ids.c1, ids.s1}) {
      EXPECT_EQ(tree.Delete(static_cast<unsigned long>(high + id), &report), 0) << id;
    }
  }
  EXPECT_TRUE(Present(
      {ids.S, ids.A, ids.B, ids.m1, ids.m2, ids.m3, ids.c1, ids.c2, ids.d1, ids.s1, ids.s2}));
  EXPECT_TRUE(report.IsEmpty());
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(TreeDeletionTest, DeletedComponentLeavesTheComponentMap) {
  const char* const kLong = "Component-name-pump-1";  // item text "-pump-1"
  ASSERT_NE(tree.AddTaComp("S", "A", kLong, "Pump one", nullptr), 0u);
  ASSERT_NE(tree.AddTaComp("S", "A", "Component-name-pump-2", "Pump two", nullptr), 0u);
  ASSERT_EQ(tree.Delete(tree.GetTaCompId("S", "A", kLong)), 1);
  ASSERT_EQ(tree.Delete(ids.c1), 1);
  EXPECT_EQ(MapTexts(tree, "A", 0), "-pump-2");
  EXPECT_EQ(MapTexts(tree, "A", 1), "C two,Pump two");
}

TEST_F(TreeDeletionTest, NullsAndWrongKindsDeleteNothing) {
  CQORObjTreeNode* const model = tree.GetNode(ids.m1);
  CQORObjTreeNode* const container =
      tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
  ASSERT_NE(container, nullptr);
  // The suffix and the casts choose the overload: a plain 0 would fit the id, node and list forms
  // alike, and a plain nullptr both pointer forms.
  EXPECT_EQ(tree.Delete(0UL, &report), 0);
  EXPECT_EQ(tree.Delete(62000001UL, &report), 0);
  EXPECT_EQ(tree.Delete(static_cast<CQORObjTreeNode*>(nullptr), &report), 0);
  EXPECT_EQ(tree.Delete(static_cast<CIdList*>(nullptr), &report), 0);
  EXPECT_EQ(tree.DeleteSet(nullptr, QOR_NODE_AREA, &report), 0);
  EXPECT_EQ(tree.DeleteStreamsSet(nullptr, &report, QOR_NODE_UNKNOWN), 0);
  EXPECT_EQ(tree.Delete(container, &report), 1);  // a kind that is not deleted
  // Each of these four refuses null and a model with 0. DeleteSimModel is left out because it
  // would really delete m1; it is tried with a component below.
  int (CQORObjTree::*const perKind[])(CQORObjTreeNode*, CIdList*) = {
      &CQORObjTree::DeleteSource, &CQORObjTree::DeleteArea, &CQORObjTree::DeleteTaComp,
      &CQORObjTree::DeleteStream};
  for (auto deletion : perKind) {
    EXPECT_EQ((tree.*deletion)(nullptr, &report), 0);
    EXPECT_EQ((tree.*deletion)(model, &report), 0);
  }
  EXPECT_EQ(tree.DeleteSimModel(tree.GetNode(ids.c1), &report), 0);
  EXPECT_TRUE(report.IsEmpty());
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(Present({ids.m1, ids.c1, ids.A}));
  EXPECT_EQ(tree.Validate(), 1);
}

// Nodes the host made itself, carrying the ids of real objects.
TEST_F(TreeDeletionTest, ForeignNodesAreLeftAlone) {
  // Each case pairs a kind with its own deletion method. The ids name real objects of the tree, so
  // neither kind nor id can tell the foreign node apart, only its address.
  const struct {
    const char* name;
    QOR_OBJ_NODE_TYPE kind;
    unsigned long id;
    int (CQORObjTree::*deletion)(CQORObjTreeNode*, CIdList*);
  } cases[] = {
      {"S", QOR_NODE_SOURCE, ids.S, &CQORObjTree::DeleteSource},
      {"A", QOR_NODE_AREA, ids.A, &CQORObjTree::DeleteArea},
      {"m1", QOR_NODE_SIM_MODEL, ids.m1, &CQORObjTree::DeleteSimModel},
      {"c1", QOR_NODE_TAVRIN_COMP, ids.c1, &CQORObjTree::DeleteTaComp},
      {"s2", QOR_NODE_PROCESS_STREAM, ids.s2, &CQORObjTree::DeleteStream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQORObjTreeNode* foreign = new CQORObjTreeNode(c.name, c.kind);
    foreign->SetId(static_cast<std::uint32_t>(c.id));
    EXPECT_EQ((tree.*c.deletion)(foreign, &report), 0);
    EXPECT_EQ(tree.Delete(foreign, &report), 1);
    EXPECT_NE(tree.GetNode(c.id), nullptr);
    EXPECT_NE(tree.GetNode(c.id), foreign);
    // The node still belongs to the test; had the tree destroyed it, this would be a second
    // delete.
    delete foreign;
  }
  EXPECT_TRUE(report.IsEmpty());
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(tree.Validate(), 1);
}

TEST_F(TreeDeletionTest, NodesOfACopyAreLeftAlone) {
  CQORObjTree copy(tree);
  // A copy's nodes carry the same ids and kinds as this tree's, so only the pointer shows that
  // they belong elsewhere. As for the host's own nodes, Delete gives 1 and DeleteArea 0.
  EXPECT_EQ(tree.Delete(copy.GetNode(ids.S), &report), 1);
  EXPECT_EQ(tree.DeleteArea(copy.GetNode(ids.A), &report), 0);
  EXPECT_TRUE(Present({ids.S, ids.A}));
  EXPECT_NE(copy.GetNode(ids.S), nullptr);
  EXPECT_TRUE(report.IsEmpty());
  EXPECT_EQ(tree.Validate(), 1);
  EXPECT_EQ(copy.Validate(), 1);
}

// Every structural change tried from inside a deletion callback, with what
// the callback can still do.
TEST_F(TreeDeletionTest, StructureIsLockedInsideDeletionCallbacks) {
  CQORObjTree& t = tree;
  const CascadeIds& i = ids;
  std::vector<std::string> allowed;
  recorder.onCall = [&](unsigned long id, enumQORObjTreeReason reason) {
    // A's callback is the first of this deletion. Nothing has gone yet, so B, m3, c2 and s1 still
    // exist and a refusal can only come from the lock.
    if (id != i.A || reason != kAreaGone) return;
    CIdList some;
    some.AddId(i.c2, 0);
    // The calls run here, as the table is filled, from top to bottom. Each must give 0, also those
    // on lists, which return 1 outside a callback even when no id in the list finds an object.
    const struct {
      const char* what;
      unsigned long result;
    } refused[] = {
        {"AddSource", t.AddSource("Intruder", nullptr, QOR_ORIGIN_USER)},
        {"AddArea", t.AddArea("S", "Intruder", nullptr, QOR_ORIGIN_USER)},
        {"AddSimModel", t.AddSimModel("S", "B", "Intruder", nullptr, nullptr)},
        {"AddTaComp", t.AddTaComp("S", "B", "Intruder", nullptr, nullptr)},
        {"AddStream", t.AddProcessStream("S", "Intruder", nullptr)},
        {"AddMappedTaComp", t.AddMappedTaComp("S", "B", "Intruder", i.m3, nullptr, nullptr)},
        {"SetMappingLink", static_cast<unsigned long>(t.SetMappingLink(i.m3, i.c2))},
        {"RemoveMappingLink", static_cast<unsigned long>(t.RemoveMappingLink(i.c1))},
        {"Delete id", static_cast<unsigned long>(t.Delete(i.c2))},
        {"Delete node", static_cast<unsigned long>(t.Delete(t.GetNode(i.c2)))},
        {"Delete list", static_cast<unsigned long>(t.Delete(&some))},
        {"DeleteSet", static_cast<unsigned long>(t.DeleteSet(&some, QOR_NODE_TAVRIN_COMP))},
        {"DeleteStreamsSet",
         static_cast<unsigned long>(t.DeleteStreamsSet(&some, nullptr, QOR_NODE_UNKNOWN))},
        {"DeleteAllSources", static_cast<unsigned long>(t.DeleteAllSources())},
        {"DeleteTaComp", static_cast<unsigned long>(t.DeleteTaComp(t.GetNode(i.c2)))},
        {"DeleteSimModel", static_cast<unsigned long>(t.DeleteSimModel(t.GetNode(i.m3)))},
        {"DeleteArea", static_cast<unsigned long>(t.DeleteArea(t.GetNode(i.B)))},
        {"DeleteStream", static_cast<unsigned long>(t.DeleteStream(t.GetNode(i.s1)))},
        {"DeleteSource", static_cast<unsigned long>(t.DeleteSource(t.GetNode(i.S)))},
    };
    for (const auto& r : refused) {
      if (r.result != 0) allowed.push_back(r.what);
    }
    // Reading and renaming for display still work.
    CIdList members;
    // c1 and c2 are the two members: the area is still whole while its callback runs. A display
    // name is no part of the structure and may be set.
    if (t.GetNode(i.c1) == nullptr || t.GetAreaId("S", "A") != i.A ||
        t.GetAreaTaCompIds(i.A, &members) != 1 || members.GetLength() != 2 ||
        t.IsMappedTaComp(i.c1) != 1 || t.SetDisplayName(i.A, "going") != 1) {
      allowed.push_back("<lookups failed>");
    }
  };
  ASSERT_EQ(tree.Delete(ids.A, &report), 1);
  EXPECT_EQ(allowed, std::vector<std::string>{});
  EXPECT_EQ(IdsOf(report), (Ids{ids.m1, ids.m2, ids.c1, ids.c2, ids.d1}));
  EXPECT_TRUE(Present({ids.S, ids.B, ids.m3, ids.s1, ids.s2}));
  EXPECT_EQ(tree.GetSourceId("Intruder"), 0u);
  EXPECT_EQ(tree.GetTaCompId("S", "B", "Intruder"), 0u);
  EXPECT_EQ(tree.Validate(), 1);
  // The lock ends with the callback.
  recorder.onCall = nullptr;
  EXPECT_NE(tree.AddTaComp("S", "B", "After", nullptr, nullptr), 0u);
}

TEST_F(TreeDeletionTest, AddingCallbacksMayChangeTheStructure) {
  // The nested deletion calls this function again with QOR_REASON_TACOMP_DELETED, which the test
  // on the reason ignores, so it does not recurse further.
  recorder.onCall = [&](unsigned long, enumQORObjTreeReason reason) {
    if (reason == QOR_REASON_TACOMP_ADDED) tree.Delete(ids.c2);
  };
  ASSERT_NE(tree.AddTaComp("S", "B", "e1", nullptr, nullptr), 0u);
  EXPECT_TRUE(Gone({ids.c2}));
}

TEST_F(TreeDeletionTest, ThrowingCallbackLeavesTheObjectAndUnlocks) {
  recorder.onCall = [](unsigned long, enumQORObjTreeReason) {
    throw std::runtime_error("host failure");
  };
  EXPECT_THROW(tree.Delete(ids.c2), std::runtime_error);
  recorder.onCall = nullptr;
  EXPECT_TRUE(Present({ids.c2}));
  // A lock left behind by the exception would make this return 0. The throwing function has to be
  // cleared by now, as this deletion calls back too.
  EXPECT_EQ(tree.Delete(ids.c2), 1);
  EXPECT_TRUE(Gone({ids.c2}));
  EXPECT_EQ(tree.Validate(), 1);
}

// A callback that throws stops the deletion before anything of its object
// goes; what went before it (the host heard each) stays deleted, and the
// caller's report holds exactly the named objects that were done.
struct ThrowingCase {
  const char* what;
  Ids named;               // deleted as a list, in this order
  unsigned long throwsAt;  // the object whose callback throws
  Calls heard;             // the callbacks before and at the throw
  Ids reported;            // the report when the exception arrives
  std::vector<bool> gone;  // per entry of `checked`
  // Parallel to `gone`: entry i of one describes entry i of the other, so both need the same
  // length; the loop in the test runs over this one.
  Ids checked;
};

TEST_F(TreeDeletionTest, ThrowingCallbackKeepsWhatWentBeforeAndStopsThere) {
  // In the first case c1 and c2 are gone but unreported, because A, the named object, was not
  // finished. In the second m2 was finished, so its c1 is reported, while B's cascade stopped
  // before anything went.
  const ThrowingCase cases[] = {
      // Inside an area's cascade: its components went, its models stay.
      {"area, at its first model",
       {ids.A},
       ids.m1,
       {{ids.A, kAreaGone}, {ids.c1, kTaCompGone}, {ids.c2, kTaCompGone}, {ids.m1, kModelGone}},
       {},
       {true, true, false, false, false, false},
       {ids.c1, ids.c2, ids.m1, ids.d1, ids.m2, ids.A}},
      // A list: the first object is done and reported, the second stops at
      // its component.
      {"list, in the second object",
       {ids.m2, ids.B},
       ids.d1,
       {{ids.m2, kModelGone}, {ids.c1, kTaCompGone}, {ids.B, kAreaGone}, {ids.d1, kTaCompGone}},
       {ids.c1},
       {true, true, false, false, false},
       {ids.m2, ids.c1, ids.B, ids.d1, ids.m3}},
  };
  for (const ThrowingCase& c : cases) {
    CQORObjTree fresh;
    const CascadeIds freshIds = BuildCascadeExample(fresh);
    // The tables hold ids of the fixture's tree; they fit this one because the same build hands
    // out the same ids, and S is compared as a sample.
    ASSERT_EQ(freshIds.S, ids.S);
    fresh.SetCallBack(CallbackRecorder::Hook);
    recorder.calls.clear();
    const unsigned long throwsAt = c.throwsAt;
    recorder.onCall = [throwsAt](unsigned long id, enumQORObjTreeReason) {
      if (id == throwsAt) throw std::runtime_error("host failure");
    };
    CIdList named;
    for (unsigned long id : c.named) named.AddId(id);
    CIdList caught;
    EXPECT_THROW(fresh.Delete(&named, &caught), std::runtime_error) << c.what;
    // The function is cleared and the hook taken off first: the full deletion further down reaches
    // the object that threw, which is still in the tree, and would throw again.
    recorder.onCall = nullptr;
    fresh.SetCallBack(nullptr);
    EXPECT_EQ(recorder.calls, c.heard) << c.what;
    EXPECT_EQ(IdsOf(caught), c.reported) << c.what;
    for (std::size_t i = 0; i < c.checked.size(); ++i) {
      EXPECT_EQ(fresh.GetNode(c.checked[i]) == nullptr, c.gone[i])
          << c.what << ", id " << c.checked[i];
    }
    CtaString why;
    EXPECT_EQ(fresh.Validate(&why), 1) << c.what << ": " << why.Text();
    // What stayed can be deleted as usual.
    EXPECT_EQ(fresh.Delete(ids.S), 1) << c.what;
    EXPECT_EQ(fresh.GetNode(ids.S), nullptr) << c.what;
  }
}

// Nodes a host placed itself where the tree keeps nodes of another kind (or
// none): a deletion counts, walks and reports only the tree's own, and the
// host's nodes go with the collection that holds them. The preview, the
// deletion and the tree afterwards agree, whatever the host placed.
TEST(TreeDeletionHostPlaced, HostNodesOfOtherKindsGoWithTheirHolder) {
  struct Case {
    const char* name;
    void (*place)(CQORObjTree& tree);
  };
  const Case cases[] = {
      {"a model among a source's areas",
       [](CQORObjTree& t) {
         t.GetNode(t.GetSourceId("S"))->AddChild(new CQORObjTreeNode("Odd", QOR_NODE_SIM_MODEL));
       }},
      {"a source among a source's areas",
       [](CQORObjTree& t) {
         t.GetNode(t.GetSourceId("S"))->AddChild(new CQORObjTreeNode("Odd", QOR_NODE_SOURCE));
       }},
      {"a container among a source's streams",
       [](CQORObjTree& t) {
         t.GetNode(t.GetSourceId("S"))->AddStream(new CQORObjTreeNode("odd", QOR_NODE_COLLECTION));
       }},
      {"a component in the simulator container",
       [](CQORObjTree& t) {
         t.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS)
             ->AddChild(new CQORObjTreeNode("odd", QOR_NODE_TAVRIN_COMP));
       }},
      {"a model in the component container",
       [](CQORObjTree& t) {
         t.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS)
             ->AddChild(new CQORObjTreeNode("odd", QOR_NODE_SIM_MODEL));
       }},
      {"a link holding no node",
       [](CQORObjTree& t) {
         t.GetNode(t.GetSimModelId("S", "A", "m"))
             ->Links()
             ->Place(new CQORObjTreeNodeHolder(nullptr));
       }},
      {"a link holding a stream",
       [](CQORObjTree& t) {
         t.GetNode(t.GetSimModelId("S", "A", "m"))
             ->Links()
             ->Place(new CQORObjTreeNodeHolder(t.GetNode(t.GetStreamId("S", "w", 0))), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 6; ++run) {
      const int named = run % 3;
      // With the undo journal on, the deletion is undone again where the
      // tree it left is valid: the tree is back as it was, the host's nodes
      // where they were.
      const bool journaled = run >= 3;
      CQORObjTree tree;
      if (journaled) tree.EnableUndo(4);
      tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
      tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
      const unsigned long model = tree.AddSimModel("S", "A", "m", nullptr, nullptr);
      const unsigned long comp =
          tree.AddMappedTaComp("S", "A", "TAVRIN_COMP_00c", model, "shown", nullptr);
      tree.AddUserStream("S", "w", nullptr);
      c.place(tree);
      const unsigned long id = named == 0   ? tree.GetSourceId("S")
                               : named == 1 ? tree.GetAreaId("S", "A")
                                            : model;
      CtaString placed;
      tree.Validate(&placed);
      CIdList preview;
      ASSERT_EQ(tree.GetDeletionIds(id, &preview), 1);
      CIdList report;
      ASSERT_EQ(tree.Delete(id, &report), 1);
      EXPECT_EQ(IdsOf(report), IdsOf(preview));
      EXPECT_EQ(tree.GetNode(model), nullptr);
      EXPECT_EQ(tree.GetNode(comp), nullptr);
      // With the source every node the host placed has gone too; a host's
      // node left standing is still the host's to mend.
      if (named == 0) {
        EXPECT_EQ(tree.Validate(), 1);
        EXPECT_EQ(tree.GetSourceId("S"), 0UL);
      }
      if (!journaled) continue;
      const std::size_t steps = tree.UndoSteps();
      if (tree.Validate() == 1) {
        ASSERT_EQ(tree.Undo(), 1);
        EXPECT_EQ(tree.GetNode(comp), tree.GetTaCompNode("S", "A", "TAVRIN_COMP_00c"));
        CtaString again;
        tree.Validate(&again);
        EXPECT_STREQ(again.Text(), placed.Text());
      } else {
        // A host's node left behind: the journal cannot tell the tree.
        EXPECT_EQ(tree.Undo(), 0);
        EXPECT_EQ(tree.LastFailure(), QOR_FAILURE_JOURNAL_MISMATCH);
        EXPECT_EQ(tree.UndoSteps(), steps);
      }
    }
  }
}

// A preview meets a mapped component twice (with its area and with its
// model), and keeps the ones it met in a set that grows with them.
TEST(TreeDeletionHostPlaced, PreviewOfManyMappedComponentsListsEachOnce) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  const unsigned long model = tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  for (int i = 0; i < 200; ++i) {
    ASSERT_NE(tree.AddMappedTaComp("S", "A", ("TAVRIN_COMP_" + std::to_string(1000 + i)).c_str(),
                                   model, nullptr, nullptr),
              0UL);
  }
  CIdList preview;
  ASSERT_EQ(tree.GetDeletionIds(tree.GetAreaId("S", "A"), &preview), 1);
  std::vector<unsigned long> ids = IdsOf(preview);
  EXPECT_EQ(ids.size(), 201U);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  CIdList report;
  ASSERT_EQ(tree.Delete(tree.GetAreaId("S", "A"), &report), 1);
  EXPECT_EQ(IdsOf(report), IdsOf(preview));
}

}  // namespace
