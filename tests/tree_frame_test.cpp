// The tree's frame: id ranges, finding nodes by id, the stream class mapping,
// releasing ids and removing single nodes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "qortree/obj_tree.h"
#include "tree_callback_recorder.h"
#include "tree_test_ids.h"

namespace {

// Opens the protected primitives of the frame to the tests.
class FrameTree : public CQORObjTree {
 public:
  using CQORObjTree::GetIdPointerNode;
  using CQORObjTree::GetSourceNode;
  using CQORObjTree::GetStreamNode;
  using CQORObjTree::InitializeArea;
  using CQORObjTree::NodeTypeToStreamClass;
  using CQORObjTree::ReleaseId;
  using CQORObjTree::RemoveNode;
  using CQORObjTree::SelectStreamIdPointer;
  using CQORObjTree::StreamClassToNodeType;
};

// A tree with one object of every kind, each holding the first id of its
// range.
class FrameTest : public ::testing::Test {
 protected:
  // Parents come before children, since an add under a missing source or area gives 0. With one
  // object per kind in an empty tree, each id is the first of its range.
  void SetUp() override {
    source = tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
    area = tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    model = tree.AddSimModel("S", "A", "m", nullptr, nullptr);
    comp = tree.AddTaComp("S", "A", "c", nullptr, nullptr);
    process = tree.AddProcessStream("S", "p", nullptr);
    premap = tree.AddPremapStream("S", "pm", nullptr);
    utility = tree.AddUtilityStream("S", "u", nullptr);
    user = tree.AddUserStream("S", "us", nullptr);
  }

  // Declared as FrameTree and not CQORObjTree, so the tests can call the protected members that it
  // opens.
  FrameTree tree;
  unsigned long source = 0, area = 0, model = 0, comp = 0;
  unsigned long process = 0, premap = 0, utility = 0, user = 0;
};

TEST(FrameEmptyTree, FindsNoNodeForAnyId) {
  CQORObjTree tree;
  // Apart from 0 these are numbers that could belong to an object, such as 10001 for the first
  // source. A table that has handed out nothing must still answer with null.
  for (unsigned long id : {0UL, 10001UL, 50000UL, 100001UL, 1000001UL, 10000001UL, 60000001UL,
                           61000001UL, 63000001UL, 64000001UL, 65000000UL}) {
    EXPECT_EQ(tree.GetNode(id), nullptr) << id;
  }
}

TEST_F(FrameTest, FirstObjectOfEveryKindGetsTheFirstIdOfItsRange) {
  EXPECT_EQ(source, QOR_FIRST_SOURCE_ID);
  EXPECT_EQ(area, QOR_FIRST_AREA_ID);
  EXPECT_EQ(model, QOR_FIRST_SIM_MODEL_ID);
  EXPECT_EQ(comp, QOR_FIRST_TACOMP_ID);
  EXPECT_EQ(process, QOR_FIRST_PROCESS_STREAM_ID);
  EXPECT_EQ(premap, QOR_FIRST_PREMAP_STREAM_ID);
  EXPECT_EQ(utility, QOR_FIRST_UTILITY_STREAM_ID);
  EXPECT_EQ(user, QOR_FIRST_USER_STREAM_ID);
}

TEST_F(FrameTest, GetNodeFindsEachObjectByItsIdWithItsKind) {
  const struct {
    unsigned long id;
    QOR_OBJ_NODE_TYPE kind;
  } cases[] = {{source, QOR_NODE_SOURCE},          {area, QOR_NODE_AREA},
               {model, QOR_NODE_SIM_MODEL},        {comp, QOR_NODE_TAVRIN_COMP},
               {process, QOR_NODE_PROCESS_STREAM}, {premap, QOR_NODE_PREMAP_STREAM},
               {utility, QOR_NODE_UTILITY_STREAM}, {user, QOR_NODE_USER_STREAM}};
  for (const auto& c : cases) {
    const CQORObjTreeNode* node = tree.GetNode(c.id);
    ASSERT_NE(node, nullptr) << c.id;
    // Comparing the id as well as the kind shows that the lookup gave the very object asked for
    // and not a neighbour in the same table.
    EXPECT_EQ(node->Id(), c.id);
    EXPECT_EQ(node->NodeType(), c.kind) << c.id;
  }
}

TEST_F(FrameTest, IdsOutsideEveryRangeFindNothing) {
  // Each stands just outside a range or in the unused block.
  for (unsigned long id :
       {0UL, 10000UL, 50001UL, 100000UL, 500001UL, 1000000UL, 5000001UL, 10000000UL, 50000001UL,
        60000000UL, 62000001UL, 62500000UL, 63000000UL, 65000001UL, ULONG_MAX}) {
    EXPECT_EQ(tree.GetNode(id), nullptr) << id;
    // Asked separately because the stream lookup chooses its table from the id itself. 62500000,
    // for one, lies between the premap and the utility streams and must select no table.
    EXPECT_EQ(tree.GetStreamNode(id), nullptr) << id;
  }
}

// Where unsigned long has 64 bits, 4294967296 + 10001 = 4294977297 is such an id: its low 32 bits
// are 10001, the source's id. A lookup that narrowed the id would find the source.
TEST_F(FrameTest, IdsAbove32BitsNeverNameTheObjectOfTheirLowBits) {
  // Cut to 32 bits, each of these would be the id of an object that exists.
  for (unsigned long id :
       Above32Bits({source, area, model, comp, process, premap, utility, user})) {
    EXPECT_EQ(tree.GetNode(id), nullptr) << id;
    EXPECT_EQ(tree.GetSourceNode(id), nullptr) << id;
    EXPECT_EQ(tree.GetStreamNode(id), nullptr) << id;
    // A change by such an id must fail as well, or the wrong object would be renamed.
    EXPECT_EQ(tree.SetDisplayName(id, "renamed"), 0) << id;
  }
  // The source has had no display name set, so null shows that none of the refused calls reached
  // it.
  EXPECT_EQ(tree.GetNode(source)->DisplayName(), nullptr);
}

TEST_F(FrameTest, IdsOfARangeNotHandedOutFindNothing) {
  // These lie inside their ranges, so a table is chosen, but its entry was never filled. That
  // differs from the ids outside every range above.
  for (unsigned long id : {source + 1, QOR_LAST_SOURCE_ID, area + 1, comp + 1, utility + 1}) {
    EXPECT_EQ(tree.GetNode(id), nullptr) << id;
  }
}

TEST_F(FrameTest, ByKindLookupsFindNothingForIdsOfOtherKinds) {
  EXPECT_EQ(tree.GetSourceNode(area), nullptr);
  EXPECT_EQ(tree.GetSourceNode(comp), nullptr);
  EXPECT_EQ(tree.GetStreamNode(source), nullptr);
  // The control: the same lookup does find the source by its own id, so the nulls above come from
  // the kind.
  EXPECT_NE(tree.GetSourceNode(source), nullptr);
}

TEST(FrameStreamClasses, ClassCodesMapToKindsAndBackWithTheCrossing) {
  // The class codes do not follow the order of the id ranges: 3105 is utility and 3205 premap,
  // while premap ids come before utility ids. Deriving one from the other by position would swap
  // the two kinds.
  const struct {
    unsigned long streamClass;
    QOR_OBJ_NODE_TYPE kind;
  } cases[] = {{3005, QOR_NODE_PROCESS_STREAM},
               {3205, QOR_NODE_PREMAP_STREAM},
               {3105, QOR_NODE_UTILITY_STREAM},
               {3305, QOR_NODE_USER_STREAM}};
  for (const auto& c : cases) {
    EXPECT_EQ(FrameTree::StreamClassToNodeType(c.streamClass), c.kind) << c.streamClass;
    EXPECT_EQ(FrameTree::NodeTypeToStreamClass(c.kind), c.streamClass) << c.kind;
  }
}

TEST(FrameStreamClasses, OtherCodesAndKindsMapToNothing) {
  // 3000 and 3006 stand close to 3005, so only an exact code may match, not a block of codes.
  for (unsigned long code : {0UL, 155UL, 405UL, 1705UL, 3000UL, 3006UL}) {
    EXPECT_EQ(FrameTree::StreamClassToNodeType(code), QOR_NODE_UNKNOWN) << code;
  }
  for (unsigned long code : Above32Bits({3005, 3105, 3205, 3305})) {
    EXPECT_EQ(FrameTree::StreamClassToNodeType(code), QOR_NODE_UNKNOWN) << code;
  }
  for (QOR_OBJ_NODE_TYPE kind : {QOR_NODE_UNKNOWN, QOR_NODE_SOURCE, QOR_NODE_AREA,
                                 QOR_NODE_SIM_MODEL, QOR_NODE_TAVRIN_COMP, QOR_NODE_COLLECTION}) {
    // 0 is the answer for kinds that are not streams; it is no class code itself, as the loop over
    // other codes shows.
    EXPECT_EQ(FrameTree::NodeTypeToStreamClass(kind), 0UL) << kind;
  }
}

TEST(FrameStreamTables, SelectedByKindOnlyForTheFourStreamKinds) {
  // No object is added: the four stream tables belong to the tree from the start and can be
  // selected while still empty.
  FrameTree tree;
  for (QOR_OBJ_NODE_TYPE kind : {QOR_NODE_UNKNOWN, QOR_NODE_SOURCE, QOR_NODE_AREA,
                                 QOR_NODE_SIM_MODEL, QOR_NODE_TAVRIN_COMP, QOR_NODE_COLLECTION}) {
    EXPECT_EQ(tree.SelectStreamIdPointer(kind), nullptr) << kind;
  }
  const struct {
    QOR_OBJ_NODE_TYPE kind;
    unsigned long firstId;
  } cases[] = {{QOR_NODE_PROCESS_STREAM, QOR_FIRST_PROCESS_STREAM_ID},
               {QOR_NODE_PREMAP_STREAM, QOR_FIRST_PREMAP_STREAM_ID},
               {QOR_NODE_UTILITY_STREAM, QOR_FIRST_UTILITY_STREAM_ID},
               {QOR_NODE_USER_STREAM, QOR_FIRST_USER_STREAM_ID}};
  for (const auto& c : cases) {
    const CIdPointers* byKind = tree.SelectStreamIdPointer(c.kind);
    ASSERT_NE(byKind, nullptr) << c.kind;
    EXPECT_EQ(byKind->FirstId(), c.firstId);
    // The argument's type picks the overload, here the one that goes by id. Both must lead to the
    // same table, or an id allocated through one would not be found through the other.
    EXPECT_EQ(tree.SelectStreamIdPointer(c.firstId), byKind);
  }
}

TEST(FrameStreamTables, SelectedByIdOnlyInsideTheStreamRanges) {
  FrameTree tree;
  // The values sit on the edges: 62000000 still selects the premap table and 62000001 selects
  // none.
  const struct {
    unsigned long id;
    unsigned long expectedFirst;  // 0: no table
  } cases[] = {{60000000, 0},
               {61000000, QOR_FIRST_PROCESS_STREAM_ID},
               {62000000, QOR_FIRST_PREMAP_STREAM_ID},
               {62000001, 0},
               {63000000, 0},
               {64000000, QOR_FIRST_UTILITY_STREAM_ID},
               {65000000, QOR_FIRST_USER_STREAM_ID},
               {65000001, 0}};
  for (const auto& c : cases) {
    const CIdPointers* table = tree.SelectStreamIdPointer(c.id);
    if (c.expectedFirst == 0) {
      EXPECT_EQ(table, nullptr) << c.id;
    } else {
      ASSERT_NE(table, nullptr) << c.id;
      EXPECT_EQ(table->FirstId(), c.expectedFirst) << c.id;
    }
  }
}

TEST(FrameIdPointerNode, NullTableAndIdsAbove32BitsFindNothing) {
  CIdPointers table(QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID);
  // A local node, destroyed before the table is, so this relies on the table only pointing at
  // nodes and never deleting them.
  CQORObjTreeNode node("n", QOR_NODE_SOURCE);
  // The first allocation gives the first id of the range, which is why the lookups below can use
  // QOR_FIRST_SOURCE_ID.
  ASSERT_EQ(table.AllocateId(&node), 1);
  EXPECT_EQ(FrameTree::GetIdPointerNode(&table, QOR_FIRST_SOURCE_ID), &node);
  EXPECT_EQ(FrameTree::GetIdPointerNode(nullptr, QOR_FIRST_SOURCE_ID), nullptr);
  // Cut to 32 bits this would be 10001.
  for (unsigned long id : Above32Bits({QOR_FIRST_SOURCE_ID})) {
    EXPECT_EQ(FrameTree::GetIdPointerNode(&table, id), nullptr);
  }
}

TEST_F(FrameTest, ReleasedIdFindsNothingAndIsHandedOutAgain) {
  CQORObjTreeNode* node = tree.GetNode(utility);
  // Gives back the id and destroys the node, so the pointer must not be used afterwards. The
  // lookups by id and by name below show that both ways to it are gone.
  EXPECT_EQ(tree.RemoveNode(node), 1);
  EXPECT_EQ(tree.GetNode(utility), nullptr);
  EXPECT_EQ(tree.GetStreamId("S", "u", 0), 0UL);
  // A released id is used again before a new one: without the release this stream would get
  // utility + 1.
  EXPECT_EQ(tree.AddUtilityStream("S", "u2", nullptr), utility);
}

TEST_F(FrameTest, ReleaseIdOfAContainerChangesNoTableAndGivesOne) {
  CQORObjTreeNode* container = tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_TAVRIN_OBJECTS);
  ASSERT_NE(container, nullptr);
  // The result is 1 although there is no id to give back; only a null node gives 0.
  EXPECT_EQ(tree.ReleaseId(container), 1);
  EXPECT_EQ(tree.ReleaseId(nullptr), 0);
  // Every object is still found and the next ids are still new ones.
  EXPECT_NE(tree.GetNode(comp), nullptr);
  // Had the call released the component's id, this add would get comp again instead of comp + 1.
  EXPECT_EQ(tree.AddTaComp("S", "A", "c2", nullptr, nullptr), comp + 1);
}

TEST_F(FrameTest, RemoveNodeOfASourceTakesItOutOfTheRootCollection) {
  // A source with areas or streams would leave their ids registered: remove
  // one that has none below it.
  const unsigned long second = tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  EXPECT_EQ(tree.RemoveNode(tree.GetNode(second)), 1);
  EXPECT_EQ(tree.GetSourceNode("T"), nullptr);
  EXPECT_EQ(tree.GetNode(second), nullptr);
  EXPECT_NE(tree.GetSourceNode("S"), nullptr);
}

// InitializeArea makes only the containers an area lacks: none for an area
// that has both, the one a host removed (the tree is whole again), and
// nothing for what is no area.
TEST_F(FrameTest, InitializeAreaMakesOnlyTheContainersAnAreaLacks) {
  CQORObjTreeNode* areaNode = tree.GetNode(area);
  EXPECT_EQ(tree.InitializeArea(nullptr), 0);
  EXPECT_EQ(tree.InitializeArea(tree.GetNode(source)), 0);
  EXPECT_EQ(tree.InitializeArea(areaNode), 1);
  EXPECT_EQ(areaNode->ExistingChildren()->GetCount(), 2U);
  EXPECT_EQ(tree.GetTaCompId("S", "A", "c"), comp);
  tree.Delete(comp);
  areaNode->Children()->RemoveItem(QOR_CONTAINER_TAVRIN_OBJECTS);
  EXPECT_EQ(tree.Validate(), 0);
  EXPECT_EQ(tree.InitializeArea(areaNode), 1);
  EXPECT_EQ(areaNode->ExistingChildren()->GetCount(), 2U);
  EXPECT_EQ(tree.Validate(), 1);
  EXPECT_NE(tree.AddTaComp("S", "A", "c", nullptr, nullptr), 0UL);
}

TEST(FrameRemoveNode, NodeInNoCollectionIsDestroyedDirectly) {
  FrameTree tree;
  // The sanitizer run shows the node freed; the result says it was handled.
  EXPECT_EQ(tree.RemoveNode(new CQORObjTreeNode("loose", QOR_NODE_SIM_MODEL)), 1);
  EXPECT_EQ(tree.RemoveNode(nullptr), 0);
}

// A node that names a parent of the tree without standing in its
// collections is no member there: RemoveNode destroys it directly and takes
// nothing out of the tree, whether the parent has such a collection or not.
TEST_F(FrameTest, RemoveNodeOfANodeThatOnlyNamesItsParentTakesNothingOut) {
  CQORObjTreeNode* sourceNode = tree.GetNode(source);
  CQORObjTreeNode* model = new CQORObjTreeNode("m", QOR_NODE_SIM_MODEL);
  model->SetParent(tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS));
  EXPECT_EQ(tree.RemoveNode(model), 1);
  CQORObjTreeNode* stream = new CQORObjTreeNode("p", QOR_NODE_PROCESS_STREAM);
  stream->SetParent(sourceNode);
  EXPECT_EQ(tree.RemoveNode(stream), 1);
  CQORObjTreeNode* bare = tree.GetNode(tree.AddSource("Bare", nullptr, QOR_ORIGIN_USER));
  CQORObjTreeNode* orphan = new CQORObjTreeNode("q", QOR_NODE_USER_STREAM);
  orphan->SetParent(bare);
  EXPECT_EQ(tree.RemoveNode(orphan), 1);
  EXPECT_EQ(tree.GetSimModelId("S", "A", "m"), this->model);
  EXPECT_EQ(tree.GetStreamId("S", "p", 0), process);
  EXPECT_EQ(tree.Validate(), 1);
}

// A node a host placed in a collection of its own node, its parent unset,
// belongs to no tree: RemoveNode finds no collection of the tree that holds
// it and, the node being held, leaves it to its holder.
TEST(FrameRemoveNode, NodeHeldOutsideTheTreeIsLeftToItsHolder) {
  FrameTree tree;
  CQORObjTreeNode holder("holder", QOR_NODE_AREA);
  auto* held = new CQORObjTreeNode("held", QOR_NODE_SIM_MODEL);
  ASSERT_NE(holder.AddChild(held), 0);
  EXPECT_EQ(tree.RemoveNode(held), 1);
  EXPECT_EQ(holder.ExistingChildren()->FindItem("held"), held);
  EXPECT_EQ(held->Parent(), nullptr);
}

// With the journal on, a RemoveNode of a held node inside a host's step is
// recorded with the step: Undo brings the node back under its id, Redo takes
// it out again. Outside any step nothing can record it: the history, which
// would no longer match the tree, goes. A RemoveNode that takes nothing out
// of the tree keeps the history.
TEST_F(FrameTest, RemoveNodeWithTheJournalOnIsRecordedInAStepOrDropsTheHistory) {
  ASSERT_EQ(tree.EnableUndo(8), 1);
  ASSERT_EQ(tree.BeginUndoStep(), 1);
  EXPECT_EQ(tree.RemoveNode(tree.GetNode(utility)), 1);
  ASSERT_EQ(tree.EndUndoStep(), 1);
  EXPECT_EQ(tree.GetNode(utility), nullptr);
  ASSERT_EQ(tree.UndoSteps(), 1U);
  ASSERT_EQ(tree.Undo(), 1);
  ASSERT_NE(tree.GetNode(utility), nullptr);
  EXPECT_EQ(tree.GetStreamId("S", "u", 0), utility);
  EXPECT_EQ(tree.Validate(), 1);
  ASSERT_EQ(tree.Redo(), 1);
  EXPECT_EQ(tree.GetNode(utility), nullptr);
  EXPECT_EQ(tree.Validate(), 1);

  const unsigned long bare = tree.AddSource("Bare", nullptr, QOR_ORIGIN_USER);
  const std::size_t steps = tree.UndoSteps();
  ASSERT_EQ(steps, 2U);
  CQORObjTreeNode* model = new CQORObjTreeNode("m", QOR_NODE_SIM_MODEL);
  model->SetParent(tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS));
  CQORObjTreeNode* orphan = new CQORObjTreeNode("q", QOR_NODE_USER_STREAM);
  orphan->SetParent(tree.GetNode(bare));
  for (CQORObjTreeNode* outside :
       {new CQORObjTreeNode("loose", QOR_NODE_SIM_MODEL), model, orphan}) {
    EXPECT_EQ(tree.RemoveNode(outside), 1);
  }
  EXPECT_EQ(tree.UndoSteps(), steps);
  EXPECT_EQ(tree.GetSimModelId("S", "A", "m"), this->model);

  EXPECT_EQ(tree.RemoveNode(tree.GetNode(premap)), 1);
  EXPECT_EQ(tree.GetNode(premap), nullptr);
  EXPECT_EQ(tree.UndoSteps(), 0U);
  EXPECT_EQ(tree.RedoSteps(), 0U);
  EXPECT_EQ(tree.Validate(), 1);
}

// A container carries no id: RemoveNode finds the tree it belongs to through
// its area, and takes it out of that area (which InitializeArea mends).
TEST_F(FrameTest, RemoveNodeOfAContainerTakesItOutOfItsArea) {
  tree.Delete(model);
  CQORObjTreeNode* container = tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(tree.RemoveNode(container), 1);
  EXPECT_EQ(tree.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS), nullptr);
  EXPECT_EQ(tree.Validate(), 0);
  EXPECT_EQ(tree.InitializeArea(tree.GetNode(area)), 1);
  EXPECT_EQ(tree.Validate(), 1);
}

TEST(FrameRemoveNode, NodeOfAnotherTreeIsLeftAloneInBothTrees) {
  // Two trees of the same shape, so every node has a namesake with the same
  // id in the other; nothing below the nodes removed holds an id.
  const auto fill = [](CQORObjTree& tree) {
    tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
    tree.AddSource("Bare", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("S", "Empty", nullptr, QOR_ORIGIN_USER);
    tree.AddTaComp("S", "A", "c", nullptr, nullptr);
    tree.AddUtilityStream("S", "u", nullptr);
  };
  const struct {
    const char* what;
    std::function<CQORObjTreeNode*(const CQORObjTree&)> pick;
  } cases[] = {
      {"source", [](const CQORObjTree& t) { return t.GetSourceNode("Bare"); }},
      {"area", [](const CQORObjTree& t) { return t.GetAreaNode("S", "Empty"); }},
      {"component", [](const CQORObjTree& t) { return t.GetTaCompNode("S", "A", "c"); }},
      {"stream", [](const CQORObjTree& t) { return t.GetStreamNode("S", "u", 0); }},
      {"container",
       [](const CQORObjTree& t) {
         return t.GetAreaContainerNode("S", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
       }},
  };
  for (const auto& c : cases) {
    FrameTree tree;
    FrameTree other;
    fill(tree);
    fill(other);
    // The node's address is kept because name and id are equal in both trees; only the pointer
    // tells whether this very node is still in place.
    CQORObjTreeNode* ours = c.pick(tree);
    CQORObjTreeNode* foreign = c.pick(other);
    ASSERT_NE(foreign, nullptr) << c.what;
    // The result is 1 even though nothing is removed, so it does not show the refusal. The checks
    // below do.
    EXPECT_EQ(tree.RemoveNode(foreign), 1) << c.what;
    EXPECT_EQ(c.pick(other), foreign) << c.what;
    EXPECT_EQ(c.pick(tree), ours) << c.what;
    EXPECT_EQ(other.Validate(), 1) << c.what;
    EXPECT_EQ(tree.Validate(), 1) << c.what;
    // No id of this tree was given back: the next source is a new id.
    EXPECT_EQ(tree.AddSource("T", nullptr, QOR_ORIGIN_USER), QOR_FIRST_SOURCE_ID + 2) << c.what;
  }
}

TEST(FrameCallback, NoCallbackAfterItIsTurnedOff) {
  CallbackRecorder recorder;
  // This test has no fixture, so it must set the pointer itself before the hook is installed.
  CallbackRecorder::current = &recorder;
  CQORObjTree tree;
  tree.SetCallBack(&CallbackRecorder::Hook);
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.SetCallBack(nullptr);
  tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("T", "A", nullptr, QOR_ORIGIN_USER);
  // Exactly one call, for S with id 10001. Source T and its area were added after the hook was
  // turned off and must leave no trace.
  EXPECT_EQ(recorder.calls, (std::vector<CallbackCall>{{10001, QOR_REASON_SOURCE_ADDED}}));
  // The recorder is local to this test, so the static pointer must not outlive it.
  CallbackRecorder::current = nullptr;
}

TEST(FrameComponentMap, FreshTreeHasAnEmptyMap) {
  CQORObjTree tree;
  CStrList all;
  tree.GetCmpMap().GetTotalList(all, 0);
  CtaString text;
  all.GetTextList(text, "\n");
  // The text must be an empty string and not null, since EXPECT_STREQ tells the two apart. An
  // empty list must add no separator either.
  EXPECT_STREQ(text.Text(), "");
}

}  // namespace
