// Copies of the tree: deep, independent, silent, with the same ids handed
// out next; and assignment, which first deletes what the target held.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cascade_example.h"
#include "qortree/obj_tree.h"
#include "sample_tree.h"
#include "talista/id_list.h"
#include "talista/str_list.h"

namespace {

// The callback has no context of the host's, so what it hears goes here.
std::vector<std::pair<unsigned long, enumQORObjTreeReason>>& Heard() {
  // Created on first use and kept for the whole run, so what one test hears would still be there
  // in the next; the fixtures clear it in SetUp for that reason.
  static std::vector<std::pair<unsigned long, enumQORObjTreeReason>> heard;
  return heard;
}
void Record(unsigned long id, enumQORObjTreeReason reason) {
  Heard().emplace_back(id, reason);
}

// A std::string must not be built from a null pointer. The marker also keeps a null text apart
// from an empty one in the dumps.
std::string Text(const char* text) {
  return text != nullptr ? text : "<null>";
}

// One line of everything the host can read of a node.
void DumpNode(const CQORObjTree& tree, unsigned long id, std::string& out) {
  const CQORObjTreeNode* node = tree.GetNode(id);
  if (node == nullptr) {
    out += "missing " + std::to_string(id) + "\n";
    return;
  }
  // Relations are written as ids, with 0 for none, because a copy's nodes lie at other addresses
  // and two dumps could not match on pointers.
  const CQORObjTreeNode* parent = node->QORParent();
  const CQORObjTreeNode* creator = node->Creator();
  // Only numbers go through the buffer: at their widest, 20 digits for each of the four unsigned
  // values and 11 characters for each int, they and the labels take 140 characters. The texts can
  // be of any length and are appended as strings.
  char head[160];
  std::snprintf(head, sizeof head, "%lu kind=%d origin=%d data=%llu parent=%lu creator=%lu ", id,
                static_cast<int>(node->NodeType()), static_cast<int>(node->OriginType()),
                static_cast<unsigned long long>(node->GetData()),
                parent != nullptr ? static_cast<unsigned long>(parent->Id()) : 0UL,
                creator != nullptr ? static_cast<unsigned long>(creator->Id()) : 0UL);
  out += head + Text(node->Name()) + "|" + Text(node->DisplayName()) + "|" + Text(node->Model()) +
         "|" + Text(node->Config()) + "|" + Text(node->Source()) + "\n";
}

void DumpList(const char* label, const CIdList& list, std::string& out) {
  out += label;
  for (unsigned long id : IdsOf(list)) out += " " + std::to_string(id);
  out += "\n";
}

void DumpTexts(const char* label, const CStrList& list, std::string& out) {
  out += label;
  for (const CDLLNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    out += std::string(" [") + CStrList::Text(at) + "]";
  }
  out += "\n";
}

// Everything the host can observe of a tree, in a fixed order: every node
// with its texts and relations, the mapping links, and the component map.
std::string Dump(CQORObjTree& tree) {
  std::string out;
  CIdList sourceIds;
  tree.GetSources(&sourceIds, QOR_ORIGIN_UNKNOWN);
  for (unsigned long source : IdsOf(sourceIds)) {
    DumpNode(tree, source, out);
    CIdList areas, streams;
    tree.GetSourceAreas(source, &areas);
    for (unsigned long area : IdsOf(areas)) {
      DumpNode(tree, area, out);
      CIdList models, comps;
      tree.GetAreaSimIds(area, &models);
      tree.GetAreaTaCompIds(area, &comps);
      for (unsigned long model : IdsOf(models)) {
        DumpNode(tree, model, out);
        CIdList mapped;
        // A link thus appears twice in the dump, here from the model's side and as creator= in the
        // component's own line, so a copy that carried over only one side would differ.
        tree.GetSimModelMapIds(model, &mapped);
        DumpList("  maps", mapped, out);
      }
      for (unsigned long comp : IdsOf(comps)) DumpNode(tree, comp, out);
    }
    tree.GetSourceStreamIds(source, &streams, 0);
    for (unsigned long stream : IdsOf(streams)) DumpNode(tree, stream, out);
  }
  CStrList items, displays;
  // The map holds texts of its own, which the walk over the nodes cannot show; list 0 has the item
  // texts and list 1 the display texts.
  tree.GetCmpMap().GetTotalList(items, 0);
  tree.GetCmpMap().GetTotalList(displays, 1);
  DumpTexts("items", items, out);
  DumpTexts("display items", displays, out);
  return out;
}

// Gives the tree's own reason when validation fails, so a failed EXPECT_EQ against "valid" prints
// what is broken and not just 0 or 1.
std::string Why(const CQORObjTree& tree) {
  CtaString why;
  return tree.Validate(&why) != 0 ? "valid" : why.Text();
}

// Holds a checked sample tree and its dump. Most tests change one tree and then compare the other
// with `before`.
class TreeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Heard().clear();
    ids = BuildSampleTree(original);
    ASSERT_TRUE(AllSet(ids));
    ASSERT_EQ(Why(original), "valid");
    // Taken after the checks, as the baseline has to describe a tree known to be complete and
    // valid.
    before = Dump(original);
  }
  // Destroying a tree that still holds sources calls back for them, so the hook comes off before
  // the fixture's members go.
  void TearDown() override { original.SetCallBack(nullptr); }

  CQORObjTree original;
  SampleIds ids{};
  std::string before;
};

TEST_F(TreeCopyTest, CopyHoldsTheSameObjectsWithTheSameIdsAndTexts) {
  CQORObjTree copy(original);
  EXPECT_EQ(Dump(copy), before);
  EXPECT_EQ(Why(copy), "valid");
  EXPECT_EQ(Dump(original), before);
  EXPECT_EQ(Why(original), "valid");
}

// Dump compares ids only, so a copy whose relations still pointed into the original would pass it;
// the pointers have to be compared here.
TEST_F(TreeCopyTest, CopySharesNoNodeWithTheOriginal) {
  CQORObjTree copy(original);
  const unsigned long all[] = {ids.s1, ids.areaA,   ids.m1,     ids.c1,      ids.d1,
                               ids.c2, ids.process, ids.premap, ids.utility, ids.user};
  for (unsigned long id : all) {
    ASSERT_NE(copy.GetNode(id), nullptr) << id;
    EXPECT_NE(copy.GetNode(id), original.GetNode(id)) << id;
  }
  // Relations lead to the copy's own nodes.
  EXPECT_EQ(copy.GetNode(ids.c1)->Creator(), copy.GetNode(ids.m1));
  EXPECT_EQ(copy.GetNode(ids.c2)->Creator(), copy.GetNode(ids.m2));
  EXPECT_EQ(copy.GetNode(ids.areaA)->Parent(), copy.GetNode(ids.s1));
  EXPECT_EQ(copy.GetNode(ids.process)->Parent(), copy.GetNode(ids.s1));
}

// The host's sibling links are copied without being followed: one of them
// here points to a node already destroyed (a sanitizer run catches a read).
TEST_F(TreeCopyTest, CopyDoesNotFollowSiblingLinksOutOfTheTree) {
  CQORObjTreeNode* gone = new CQORObjTreeNode("host's own");
  original.GetNode(ids.c1)->SetPrev(gone);
  original.GetNode(ids.c1)->SetNext(original.GetNode(ids.u1));
  // The test owns this node and destroys it before the copy is made, which leaves c1's previous
  // link dangling by then. The next link goes to u1, a node that still exists.
  delete gone;
  CQORObjTree copy(original);
  EXPECT_EQ(Dump(copy), before);
  EXPECT_EQ(Why(copy), "valid");
}

// Raw access (through a held node's collections) can leave a creator or a
// link leading to a destroyed node. Validate reports such a tree; the copy
// reads no freed memory (a sanitizer run catches a read) and leaves out
// every relation to what is gone, keeping the rest.
TEST_F(TreeCopyTest, CopyReadsNoNodeARawRemovalDestroyed) {
  struct Case {
    const char* what;
    void (*breakTree)(CQORObjTree& tree, const SampleIds& ids);
    unsigned long gone;  // the id whose object is destroyed
  };
  const Case cases[] = {
      {"a mapped model removed through its container",
       [](CQORObjTree& tree, const SampleIds&) {
         CQORObjTreeNode* models =
             tree.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
         ASSERT_EQ(models->Children()->RemoveItem("Pump-101"), 1);
       },
       ids.m1},
      {"a mapped component removed through its container",
       [](CQORObjTree& tree, const SampleIds&) {
         CQORObjTreeNode* components =
             tree.GetAreaContainerNode("S1", "B", QOR_CONTAINER_TAVRIN_OBJECTS);
         ASSERT_EQ(components->Children()->RemoveItem("Downstream-pump-17"), 1);
       },
       ids.d1},
      {"a link placed by the host without an id, to a node since destroyed",
       [](CQORObjTree& tree, const SampleIds& sample) {
         CQORObjTreeNode* gone = new CQORObjTreeNode("Zz-host's-own", QOR_NODE_TAVRIN_COMP);
         ASSERT_NE(tree.GetNode(sample.m2)->Links()->Place(new CQORObjTreeNodeHolder(gone)),
                   nullptr);
         delete gone;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQORObjTree broken;
    const SampleIds sample = BuildSampleTree(broken);
    c.breakTree(broken, sample);
    EXPECT_NE(Why(broken), "valid");
    CQORObjTree copy(broken);
    EXPECT_EQ(Why(copy), "valid");
    EXPECT_EQ(copy.GetNode(c.gone), nullptr);
    // What lives on keeps its relations; what led to the gone node has none.
    const CQORObjTreeNode* c1 = copy.GetNode(sample.c1);
    const CQORObjTreeNode* m1 = copy.GetNode(sample.m1);
    EXPECT_EQ(c1->Creator(), m1);
    EXPECT_EQ(copy.GetNode(sample.c2)->Creator(), copy.GetNode(sample.m2));
    if (const CQORObjTreeNode* d1 = copy.GetNode(sample.d1)) {
      EXPECT_EQ(d1->Creator(), m1);
    }
    CIdList mapped;
    ASSERT_EQ(copy.GetSimModelMapIds(sample.m2, &mapped), 1);
    EXPECT_EQ(IdsOf(mapped), std::vector<unsigned long>{sample.c2});
  }
}

// A link a host placed without its id is settled by address: it leads to
// the clone of the component it names.
TEST_F(TreeCopyTest, CopyFollowsALinkPlacedWithoutItsIdToAComponentOfTheTree) {
  CQORObjTreeNode* valve = original.GetNode(ids.u1);
  ASSERT_NE(original.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(valve)), nullptr);
  CQORObjTree copy(original);
  CIdList mapped;
  ASSERT_EQ(copy.GetSimModelMapIds(ids.m2, &mapped), 1);
  EXPECT_EQ(IdsOf(mapped), (std::vector<unsigned long>{ids.c2, ids.u1}));
  EXPECT_EQ(copy.GetNode(ids.u1)->Creator(), copy.GetNode(ids.m2));
}

TEST_F(TreeCopyTest, CopyOfAnEmptyTreeStartsEveryRangeAtItsFirstId) {
  CQORObjTree empty;
  CQORObjTree copy(empty);
  EXPECT_EQ(Why(copy), "valid");
  EXPECT_EQ(copy.AddSource("S", nullptr, QOR_ORIGIN_USER), QOR_FIRST_SOURCE_ID);
  EXPECT_EQ(copy.AddUtilityStream("S", "u", nullptr), QOR_FIRST_UTILITY_STREAM_ID);
}

TEST_F(TreeCopyTest, DeletingInTheCopyLeavesTheOriginalAsItWas) {
  CQORObjTree copy(original);
  ASSERT_EQ(copy.Delete(ids.s1), 1);
  ASSERT_EQ(copy.Delete(ids.process2), 1);
  EXPECT_EQ(copy.GetNode(ids.c2), nullptr);  // mapped to m2 of S1, so taken along
  EXPECT_EQ(Dump(original), before);
  EXPECT_EQ(Why(original), "valid");
  EXPECT_EQ(Why(copy), "valid");
}

TEST_F(TreeCopyTest, DeletingInTheOriginalLeavesTheCopyAsItWas) {
  CQORObjTree copy(original);
  ASSERT_EQ(original.Delete(ids.m1), 1);  // takes c1 and d1 along
  ASSERT_EQ(original.DeleteAllSources(), 1);
  EXPECT_EQ(Dump(copy), before);
  EXPECT_EQ(Why(copy), "valid");
}

TEST_F(TreeCopyTest, RemappingInTheCopyLeavesTheOriginalsLinks) {
  CQORObjTree copy(original);
  // In the copy c1 moves from m1 to m2 and d1 loses its link; the original must still have c1
  // under m1 and d1 mapped.
  ASSERT_EQ(copy.SetMappingLink(ids.m2, ids.c1), 1);
  ASSERT_EQ(copy.RemoveMappingLink(ids.d1), 1);
  unsigned long parent = 0;
  ASSERT_EQ(original.GetTaCompSimParent(ids.c1, parent), 1);
  EXPECT_EQ(parent, ids.m1);
  EXPECT_EQ(original.IsMappedTaComp(ids.d1), 1);
  EXPECT_EQ(Dump(original), before);
  EXPECT_EQ(Why(copy), "valid");
}

TEST_F(TreeCopyTest, BothTreesHandOutTheSameIdsNext) {
  CQORObjTree copy(original);
  CQORObjTree* trees[] = {&original, &copy};
  // One row per tree, one column per addition: two components, then two sources. Of each pair the
  // first takes the released id and the second whatever the tree gives next.
  unsigned long added[2][4] = {};
  for (int i = 0; i < 2; ++i) {
    added[i][0] = trees[i]->AddTaComp("S1", "B", "New one", nullptr, nullptr);
    added[i][1] = trees[i]->AddTaComp("S1", "B", "New two", nullptr, nullptr);
    added[i][2] = trees[i]->AddSource("S3", nullptr, QOR_ORIGIN_USER);
    added[i][3] = trees[i]->AddSource("S4", nullptr, QOR_ORIGIN_USER);
  }
  // The released ids come back first, in both trees.
  EXPECT_EQ(added[0][0], ids.releasedTaComp);
  EXPECT_EQ(added[0][2], ids.releasedSource);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(added[1][k], added[0][k]) << k;
  // Two refusals would give equal zeros and pass the loop above, so the second additions are
  // checked for being real ids.
  EXPECT_NE(added[0][1], 0UL);
  EXPECT_NE(added[0][3], 0UL);
}

TEST_F(TreeCopyTest, CopyingCallsNobodyBackAndTheCopyHasNoCallback) {
  original.SetCallBack(Record);
  {
    CQORObjTree copy(original);
    EXPECT_TRUE(Heard().empty());
    EXPECT_NE(copy.AddTaComp("S1", "A", "Extra", nullptr, nullptr), 0UL);
    EXPECT_EQ(copy.Delete(ids.areaA), 1);
  }  // destroying the copy deletes every source it still holds
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(Dump(original), before);
}

// Adds a second tree with objects of its own. Its callback is set only after it is filled, and the
// heard list is then cleared, so a test hears just its own steps.
class TreeAssignmentTest : public TreeCopyTest {
 protected:
  void SetUp() override {
    TreeCopyTest::SetUp();
    targetSource = target.AddSource("T", nullptr, QOR_ORIGIN_USER);
    targetArea = target.AddArea("T", "TA", nullptr, QOR_ORIGIN_USER);
    targetModel = target.AddSimModel("T", "TA", "tm", nullptr, nullptr);
    targetComp = target.AddTaComp("T", "TA", "tc", nullptr, nullptr);
    ASSERT_NE(targetComp, 0UL);
    target.SetCallBack(Record);
    Heard().clear();
  }
  void TearDown() override {
    target.SetCallBack(nullptr);
    TreeCopyTest::TearDown();
  }

  CQORObjTree target;
  unsigned long targetSource = 0, targetArea = 0, targetModel = 0, targetComp = 0;
};

TEST_F(TreeAssignmentTest, AssignmentFirstDeletesWhatTheTargetHeldWithItsCallback) {
  target = original;
  // The component goes before the model although it was added after it: an area's deletion takes
  // its components first.
  const std::vector<std::pair<unsigned long, enumQORObjTreeReason>> expected = {
      {targetSource, QOR_REASON_SOURCE_DELETED},
      {targetArea, QOR_REASON_AREA_DELETED},
      {targetComp, QOR_REASON_TACOMP_DELETED},
      {targetModel, QOR_REASON_SIMMODEL_DELETED}};
  EXPECT_EQ(Heard(), expected);  // and no adding reason for the copied objects
  EXPECT_EQ(Dump(target), before);
  EXPECT_EQ(Why(target), "valid");
  EXPECT_EQ(Dump(original), before);
}

TEST_F(TreeAssignmentTest, AssignmentKeepsTheTargetsCallback) {
  target = original;
  Heard().clear();
  const unsigned long added = target.AddSource("S9", nullptr, QOR_ORIGIN_USER);
  // The released ids came over with the objects, so the next source gets the id the original would
  // have given.
  ASSERT_EQ(added, ids.releasedSource);
  const std::vector<std::pair<unsigned long, enumQORObjTreeReason>> expected = {
      {added, QOR_REASON_SOURCE_ADDED}};
  EXPECT_EQ(Heard(), expected);
}

TEST_F(TreeAssignmentTest, AssignedTreeIsIndependentOfItsSource) {
  target = original;
  ASSERT_EQ(original.Delete(ids.s2), 1);
  EXPECT_EQ(Dump(target), before);
  target.SetCallBack(nullptr);
  ASSERT_EQ(target.Delete(ids.s1), 1);
  EXPECT_EQ(Why(target), "valid");
  EXPECT_EQ(Why(original), "valid");
}

// Since assignment begins by deleting what the target holds, assigning a tree to itself without a
// check would destroy the very objects to be copied. The reference avoids the compiler warning for
// a plain self-assignment.
TEST_F(TreeAssignmentTest, SelfAssignmentChangesNothing) {
  const std::string held = Dump(target);
  CQORObjTree& alias = target;
  target = alias;
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(Dump(target), held);
}

// Inside the deletion callback the host tries to overwrite the tree being
// deleted; the assignment is refused and the deletion runs on as before.
struct AssignInsideCallback {
  static CQORObjTree* target;
  static const CQORObjTree* from;
  static bool refused;
  static void OnEvent(unsigned long id, enumQORObjTreeReason reason) {
    Record(id, reason);
    if (reason != QOR_REASON_SOURCE_DELETED) return;
    CQORObjTreeNode* deleting = target->GetNode(id);
    CQORObjTree& result = (*target = *from);
    // Refusal means four things: the operator still returns the target, the node being deleted is
    // the same object as before, it exists, and no S2 has arrived. The target's own source is T,
    // so an S2 could only come from the copy.
    refused = &result == target && target->GetNode(id) == deleting && deleting != nullptr &&
              target->GetSourceId("S2") == 0;
  }
};
CQORObjTree* AssignInsideCallback::target = nullptr;
const CQORObjTree* AssignInsideCallback::from = nullptr;
bool AssignInsideCallback::refused = false;

TEST_F(TreeAssignmentTest, AssignmentInsideADeletionCallbackIsRefused) {
  AssignInsideCallback::target = &target;
  AssignInsideCallback::from = &original;
  AssignInsideCallback::refused = false;
  target.SetCallBack(AssignInsideCallback::OnEvent);
  ASSERT_EQ(target.Delete(targetSource), 1);
  EXPECT_TRUE(AssignInsideCallback::refused);
  EXPECT_EQ(Heard().size(), 4u);
  EXPECT_EQ(target.GetNode(targetSource), nullptr);
  EXPECT_EQ(target.GetSourceId("S1"), 0UL);
  EXPECT_EQ(Why(target), "valid");
}

}  // namespace

namespace {

// Nodes a host placed itself in a held container (of a kind no table
// registers, or of a registered kind with an id its table does not hold),
// and a link holder that holds no node: the copy registers none of them,
// follows no pointer of theirs, and still clones them where they stand.
TEST(TreeCopyOfHostPlaced, NodesAndLinksTheTreeDidNotMakeAreClonedUnregistered) {
  CQORObjTree original;
  const SampleIds ids = BuildSampleTree(original);
  ASSERT_TRUE(AllSet(ids));
  CQORObjTreeNode* models =
      original.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
  auto* odd = new CQORObjTreeNode("Odd-kind", static_cast<QOR_OBJ_NODE_TYPE>(42));
  auto* unregistered = new CQORObjTreeNode("Unregistered", QOR_NODE_SIM_MODEL);
  unregistered->SetId(static_cast<std::uint32_t>(QOR_LAST_SIM_MODEL_ID));
  ASSERT_EQ(models->AddChild(odd), 1);
  ASSERT_EQ(models->AddChild(unregistered), 1);
  ASSERT_NE(original.GetNode(ids.m2)->Links()->Place(new CQORObjTreeNodeHolder(nullptr)), nullptr);
  CQORObjTree copy(original);
  const CQORObjTreeNode* copied =
      copy.GetAreaContainerNode("S1", "A", QOR_CONTAINER_SIMULATOR_OBJECTS);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->FindChildNode("Odd-kind"), nullptr);
  EXPECT_NE(copied->FindChildNode("Unregistered"), nullptr);
  EXPECT_EQ(copy.GetNode(QOR_LAST_SIM_MODEL_ID), nullptr);
  EXPECT_EQ(copy.GetNode(ids.c2)->Creator(), copy.GetNode(ids.m2));
}

}  // namespace
