// Node collections: adding, finding and removing children, streams and links,
// and collecting ids from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "qortree/node_holder.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"

namespace {

const char kSimContainer[] = "__$$__CONTAINER_SIMULATOR__OBJECTS__";
const char kCompContainer[] = "__$$__CONTAINER_TAVRIN__OBJECTS__";

std::vector<std::uint64_t> Values(const CIdList& list) {
  std::vector<std::uint64_t> values;
  for (CListNode* position = list.GetFirst(); position != nullptr;
       position = list.GetNext(position)) {
    values.push_back(list.Inspect(position));
  }
  return values;
}

void CollectName(const void* item, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      static_cast<const CQORObjTreeNode*>(item)->Name());
}

// A source "Sim" with areas Area1 (ids set by hand, as a tree would) and
// Area2, Area1's two containers, two components and a model, and a stream.
class CollectionsTest : public ::testing::Test {
 protected:
  CollectionsTest() : source("Sim", QOR_NODE_SOURCE) {
    source.SetId(10001);
    area1 = Make(source, "Area1", QOR_NODE_AREA, 100001);
    area2 = Make(source, "Area2", QOR_NODE_AREA, 100002);
    simContainer = Make(*area1, kSimContainer, QOR_NODE_COLLECTION, 0);
    compContainer = Make(*area1, kCompContainer, QOR_NODE_COLLECTION, 0);
    model = Make(*simContainer, "M1", QOR_NODE_SIM_MODEL, 1000001);
    pump = Make(*compContainer, "Pump1", QOR_NODE_TAVRIN_COMP, 10000001);
    valve = Make(*compContainer, "Valve1", QOR_NODE_TAVRIN_COMP, 10000002);
    stream = new CQORObjTreeNode("S1", QOR_NODE_PROCESS_STREAM);
    stream->SetId(60000001);
    source.AddStream(stream);
  }

  static CQORObjTreeNode* Make(CQORObjTreeNode& parent, const char* name, QOR_OBJ_NODE_TYPE kind,
                               std::uint32_t id) {
    CQORObjTreeNode* node = new CQORObjTreeNode(name, kind);
    node->SetId(id);
    node->SetParent(&parent);
    parent.AddChild(node);
    return node;
  }

  CQORObjTreeNode source;
  CQORObjTreeNode* area1;
  CQORObjTreeNode* area2;
  CQORObjTreeNode* simContainer;
  CQORObjTreeNode* compContainer;
  CQORObjTreeNode* model;
  CQORObjTreeNode* pump;
  CQORObjTreeNode* valve;
  CQORObjTreeNode* stream;
};

TEST(CollectionsBasics, NullNodesAreRefusedAndNothingIsAdded) {
  CQORObjTreeNode node("M1", QOR_NODE_SIM_MODEL);
  EXPECT_EQ(node.AddChild(nullptr), 0);
  EXPECT_EQ(node.AddStream(nullptr), 0);
  EXPECT_EQ(node.AddLink(nullptr), 0);
  EXPECT_EQ(node.HasChildren(), 0);
  EXPECT_EQ(node.HasStreams(), 0);
  EXPECT_EQ(node.HasLinks(), 0);
}

TEST(CollectionsBasics, EachCollectionCountsOnlyItsOwnItems) {
  CQORObjTreeNode node("Sim", QOR_NODE_SOURCE);
  ASSERT_EQ(node.AddChild(new CQORObjTreeNode("Area1", QOR_NODE_AREA)), 1);
  EXPECT_EQ(node.HasChildren(), 1);
  EXPECT_EQ(node.HasStreams(), 0);
  EXPECT_EQ(node.HasLinks(), 0);
}

TEST(CollectionsBasics, GettersMakeOneUsableCollectionEach) {
  CQORObjTreeNode node;
  TBSTree<CQORObjTreeNode>* children = node.Children();
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(node.Children(), children);
  EXPECT_EQ(children->IsEmpty(), 1);
  EXPECT_NE(node.Streams(), nullptr);
  EXPECT_NE(node.Streams(), children);
  ASSERT_NE(node.Links(), nullptr);
  EXPECT_EQ(node.Links()->IsEmpty(), 1);
  EXPECT_EQ(node.HasChildren(), 0);
}

TEST(CollectionsBasics, LookupsOnANodeWithoutCollectionsFindNothing) {
  const CQORObjTreeNode node("Pump1", QOR_NODE_TAVRIN_COMP);
  EXPECT_EQ(node.FindChild("x"), 0u);
  EXPECT_EQ(node.FindChildNode("x"), nullptr);
  EXPECT_EQ(node.FindStream("x"), 0u);
  EXPECT_EQ(node.FindStreamNode("x"), nullptr);
  EXPECT_EQ(node.FindLink("x"), 0u);
}

TEST_F(CollectionsTest, ChildIsFoundWhateverTheCaseOfItsName) {
  const char* keys[] = {"Area1", "AREA1", "area1", "aReA1"};
  for (const char* key : keys) {
    EXPECT_EQ(source.FindChild(key), 100001u) << key;
    EXPECT_EQ(source.FindChildNode(key), area1) << key;
  }
  EXPECT_EQ(source.FindChild("Area3"), 0u);
  EXPECT_EQ(source.FindChildNode("Area"), nullptr);
}

TEST_F(CollectionsTest, ContainerIsFoundAsANodeButHasNoId) {
  EXPECT_EQ(area1->FindChildNode(kCompContainer), compContainer);
  EXPECT_EQ(area1->FindChild(kCompContainer), 0u);
  // The area has children although it holds no model or component itself.
  EXPECT_EQ(area1->HasChildren(), 1);
}

TEST_F(CollectionsTest, StreamsAreKeptApartFromChildren) {
  EXPECT_EQ(source.FindStream("s1"), 60000001u);
  EXPECT_EQ(source.FindStreamNode("S1"), stream);
  EXPECT_EQ(source.FindChild("S1"), 0u);
  EXPECT_EQ(source.FindStream("Area1"), 0u);
  EXPECT_EQ(source.HasStreams(), 1);
}

// A model no collection holds: a held one's links are its tree's to keep.
TEST_F(CollectionsTest, LinkIsFoundByTheLinkedNodesNameAndRemovedAlone) {
  CQORObjTreeNode loose("M9", QOR_NODE_SIM_MODEL);
  ASSERT_EQ(loose.AddLink(pump), 1);
  EXPECT_EQ(loose.HasLinks(), 1);
  EXPECT_EQ(loose.FindLink("PUMP1"), 10000001u);
  EXPECT_EQ(loose.FindLink("Valve1"), 0u);

  EXPECT_EQ(loose.Links()->RemoveItem("Pump1"), 1);
  EXPECT_EQ(loose.FindLink("Pump1"), 0u);
  EXPECT_EQ(loose.HasLinks(), 0);
  // The component is untouched by losing its link.
  EXPECT_EQ(compContainer->FindChild("Pump1"), 10000001u);
  EXPECT_STREQ(pump->Name(), "Pump1");
}

TEST_F(CollectionsTest, LinkUnderAnExistingNameReplacesTheOldHolder) {
  CQORObjTreeNode namesake("pump1", QOR_NODE_TAVRIN_COMP);
  namesake.SetId(10000099);
  CQORObjTreeNode loose("M9", QOR_NODE_SIM_MODEL);
  ASSERT_EQ(loose.AddLink(pump), 1);
  ASSERT_EQ(loose.AddLink(&namesake), 1);
  EXPECT_EQ(loose.Links()->GetCount(), 1u);
  EXPECT_EQ(loose.FindLink("Pump1"), 10000099u);
  // The replaced holder went; its node did not.
  EXPECT_EQ(compContainer->FindChildNode("Pump1"), pump);
  loose.Links()->RemoveItem("Pump1");
}

TEST_F(CollectionsTest, DestroyingAModelLeavesItsLinkedComponents) {
  // Filed raw: the model is held.
  model->Links()->Place(new CQORObjTreeNodeHolder(pump), 0);
  model->Links()->Place(new CQORObjTreeNodeHolder(valve), 0);
  ASSERT_EQ(simContainer->Children()->RemoveItem("m1"), 1);
  EXPECT_EQ(simContainer->HasChildren(), 0);
  EXPECT_EQ(compContainer->FindChildNode("Pump1"), pump);
  EXPECT_EQ(pump->Id(), 10000001u);
  EXPECT_EQ(valve->Id(), 10000002u);
}

TEST_F(CollectionsTest, RemovingAnAreaTakesItsWholeSubtree) {
  EXPECT_EQ(source.Children()->RemoveItem("Area9"), 0);
  EXPECT_EQ(source.Children()->GetCount(), 2u);
  ASSERT_EQ(source.Children()->RemoveItem("area1"), 1);
  EXPECT_EQ(source.FindChildNode("Area1"), nullptr);
  EXPECT_EQ(source.FindChildNode("Area2"), area2);
  EXPECT_EQ(source.Children()->GetCount(), 1u);
}

TEST_F(CollectionsTest, FindItemAndRemoveItemWorkOnAnyCollection) {
  EXPECT_EQ(compContainer->Children()->FindItem("VALVE1"), valve);
  EXPECT_EQ(compContainer->Children()->FindItem("Valve2"), nullptr);
  EXPECT_EQ(source.Streams()->RemoveItem("S1"), 1);
  EXPECT_EQ(source.Streams()->RemoveItem("S1"), 0);
  EXPECT_EQ(source.HasStreams(), 0);
}

TEST_F(CollectionsTest, CollectedIdsAreAppendedToWhatTheListHolds) {
  CIdList list;
  list.AddId(7, 0);
  list.AddId(100001, 0);
  source.Children()->forEach(CollectIds, &list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{7, 100001, 100001, 100002}));
}

TEST_F(CollectionsTest, CollectingAnEmptyCollectionAddsNothing) {
  CIdList list;
  list.AddId(7, 0);
  pump->Children()->forEach(CollectIds, &list);
  model->Links()->forEach(CollectLinkedIds, &list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{7}));
}

TEST_F(CollectionsTest, ContainersCollectAsZero) {
  CIdList list;
  area1->Children()->forEach(CollectIds, &list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{0, 0}));
}

TEST_F(CollectionsTest, LinkedIdsAreThoseOfTheLinkedNodes) {
  CQORObjTreeNode loose("M9", QOR_NODE_SIM_MODEL);
  loose.AddLink(valve);
  loose.AddLink(pump);
  CIdList list;
  loose.Links()->forEach(CollectLinkedIds, &list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{10000001, 10000002}));
}

TEST(CollectCallbacks, NullItemOrContextAddsNothing) {
  CQORObjTreeNode node("Pump1", QOR_NODE_TAVRIN_COMP);
  node.SetId(10000001);
  CQORObjTreeNodeHolder holder(&node);
  CQORObjTreeNodeHolder empty;
  CIdList list;
  CollectIds(nullptr, &list);
  CollectLinkedIds(nullptr, &list);
  CollectIds(&node, nullptr);
  CollectLinkedIds(&holder, nullptr);
  EXPECT_EQ(list.IsEmpty(), 1);
  CollectLinkedIds(&empty, &list);
  CollectLinkedIds(&holder, &list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{0, 10000001}));
}

TEST(CollectionOrder, ItemsAreVisitedInCaseInsensitiveKeyOrder) {
  CQORObjTreeNode parent("Sim", QOR_NODE_SOURCE);
  const char* names[] = {"b", "A", "_c", "aa", "B2", "Z"};
  for (const char* name : names) parent.AddChild(new CQORObjTreeNode(name, QOR_NODE_AREA));
  std::vector<std::string> visited;
  parent.Children()->forEach(CollectName, &visited);
  EXPECT_EQ(visited, (std::vector<std::string>{"_c", "A", "aa", "b", "B2", "Z"}));
}

// Large collections find names through a hash of the folded name: names
// that compare equal must hash equal, whatever their letter case and length
// (the hash packs eight bytes at a time, so lengths around multiples of eight
// matter).
TEST(CollectionHash, NamesEqualButForLetterCaseHashEqual) {
  struct Pair {
    const char* a;
    const char* b;
  };
  const Pair pairs[] = {
      {"", ""},
      {"p", "P"},
      {"Pump1", "pUMP1"},
      {"ABCDEFG", "abcdefg"},
      {"ABCDEFGH", "abcdefgh"},
      {"ABCDEFGHI", "abcdefghi"},
      {"aR0012_eqUIp_0000457_PmP", "Ar0012_EQuiP_0000457_pMp"},
      {kSimContainer, "__$$__container_simulator__objects__"},
      {"Z@[`{", "z@[`{"},        // bytes next to the letters are not letters
      {"\xc4pfel", "\xc4PFEL"},  // bytes above 127 compare as they are
  };
  for (const Pair& pair : pairs) {
    ASSERT_EQ(CQORObjTreeNode::CompareKeys(pair.a, pair.b), 0) << pair.a;
    EXPECT_EQ(CQORObjTreeNode::HashKey(pair.a), CQORObjTreeNode::HashKey(pair.b)) << pair.a;
    EXPECT_EQ(CQORObjTreeNodeHolder::HashKey(pair.a), CQORObjTreeNode::HashKey(pair.a));
  }
  EXPECT_EQ(CQORObjTreeNode::HashKey(nullptr), 0u);
}

// A hash that folds too much (or packs bytes badly) would still find every
// name but put them in few chains; distinct names should rarely collide.
TEST(CollectionHash, DistinctNamesRarelyHashAlike) {
  std::vector<std::uint32_t> hashes;
  for (int i = 0; i < 4096; ++i) {
    const std::string name = "aR0012_eqUIp_" + std::to_string(1000000 + i) + "_PmP";
    hashes.push_back(CQORObjTreeNode::HashKey(name.c_str()));
    // Bucket choice uses the low bits: they must differ too.
    hashes.back() &= 0xFFFFu;
  }
  std::sort(hashes.begin(), hashes.end());
  const auto distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
  EXPECT_GT(distinct, 3900);  // about 3 970 expected of a random 16-bit hash
}

// A collection large enough to keep a hash index finds each child whatever
// the letter case of the name asked for, and forgets removed children.
TEST(CollectionHash, LargeCollectionFindsChildrenInAnyCaseUntilRemoved) {
  CQORObjTreeNode parent("Container", QOR_NODE_COLLECTION);
  constexpr int kCount = 300;
  auto nameOf = [](int i, bool upper) {
    std::string name = "Comp_" + std::to_string(i) + "_x";
    for (char& c : name) c = upper ? static_cast<char>(std::toupper(c)) : c;
    return name;
  };
  for (int i = 0; i < kCount; ++i) {
    auto* node = new CQORObjTreeNode(nameOf(i, false).c_str(), QOR_NODE_TAVRIN_COMP);
    node->SetId(static_cast<std::uint32_t>(i + 1));
    ASSERT_EQ(parent.AddChild(node), 1);
  }
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(parent.FindChild(nameOf(i, true).c_str()), i + 1u);
  for (int i = 0; i < kCount; i += 2) {
    ASSERT_EQ(parent.Children()->RemoveItem(nameOf(i, true).c_str()), 1);
  }
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(parent.FindChild(nameOf(i, i % 3 == 0).c_str()), i % 2 == 0 ? 0u : i + 1u) << i;
  }
}

TEST(CollectionHolder, HolderWithoutANodeHasNoIdAndNoKey) {
  CQORObjTreeNodeHolder empty;
  EXPECT_EQ(empty.Node(), nullptr);
  EXPECT_EQ(empty.Id(), 0u);
  EXPECT_EQ(empty.Key(), nullptr);
}

// AppendIds reads the ids the collection's entries recorded; each listing
// equals what the items themselves give.
TEST_F(CollectionsTest, AppendedIdsAreTheItemsIds) {
  CQORObjTreeNode loose("M9", QOR_NODE_SIM_MODEL);
  ASSERT_EQ(loose.AddLink(valve), 1);
  ASSERT_EQ(loose.AddLink(pump), 1);
  const TBSTree<CQORObjTreeNode>* collections[] = {source.Children(), area1->Children(),
                                                   compContainer->Children(), source.Streams()};
  for (const TBSTree<CQORObjTreeNode>* collection : collections) {
    CIdList fromItems;
    collection->forEach(CollectIds, &fromItems);
    CIdList fromEntries;
    fromEntries.AddId(7, 0);
    collection->AppendIds(&fromEntries);
    std::vector<std::uint64_t> expected{7};
    for (const std::uint64_t id : Values(fromItems)) expected.push_back(id);
    EXPECT_EQ(Values(fromEntries), expected);
  }
  CIdList links;
  loose.Links()->AppendIds(&links);
  EXPECT_EQ(Values(links), (std::vector<std::uint64_t>{10000001, 10000002}));
}

// A raw Place with data 0 records no id, and the listing reads the item's;
// any other data is what the entry lists (which Validate reports in a tree).
TEST_F(CollectionsTest, RawPlacementsAreListedByTheirData) {
  CQORObjTreeNode* raw = new CQORObjTreeNode("Raw1", QOR_NODE_TAVRIN_COMP);
  raw->SetId(10000003);
  compContainer->Children()->Place(raw, 0);
  CQORObjTreeNode* misfiled = new CQORObjTreeNode("Raw2", QOR_NODE_TAVRIN_COMP);
  misfiled->SetId(10000004);
  compContainer->Children()->Place(misfiled, 99);
  CQORObjTreeNode unheld("Tank1", QOR_NODE_TAVRIN_COMP);
  unheld.SetId(10000005);
  model->Links()->Place(new CQORObjTreeNodeHolder(&unheld), 0);
  CIdList list;
  compContainer->Children()->AppendIds(&list);
  model->Links()->AppendIds(&list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{10000001, 10000003, 99, 10000002, 10000005}));
  model->Links()->RemoveItem("Tank1");
}

// A host's own list class hears every id through its AddId, one call each,
// in the same order and with the same ids as a plain list gets as a block.
class RecordingList : public CIdList {
 public:
  void AddId(std::uint64_t value, std::uint64_t data = 0) override {
    heard.push_back(value);
    CIdList::AddId(value, data);
  }
  std::vector<std::uint64_t> heard;
};

TEST_F(CollectionsTest, AListOfTheHostsOwnClassHearsEveryIdThroughItsAddId) {
  CQORObjTreeNode* raw = new CQORObjTreeNode("Raw1", QOR_NODE_TAVRIN_COMP);
  raw->SetId(10000003);
  compContainer->Children()->Place(raw, 0);
  CIdList plain;
  compContainer->Children()->AppendIds(&plain);
  RecordingList own;
  own.AddId(5, 0);
  own.heard.clear();
  compContainer->Children()->AppendIds(&own);
  EXPECT_EQ(own.heard, Values(plain));
  EXPECT_EQ(Values(own), (std::vector<std::uint64_t>{5, 10000001, 10000003, 10000002}));
}

// A link to a node no collection holds records no id, as that node's id may
// still change: the listing follows it.
TEST_F(CollectionsTest, LinkToAnUnheldNodeIsListedByItsCurrentId) {
  CQORObjTreeNode component("Loose1", QOR_NODE_TAVRIN_COMP);
  component.SetId(10000007);
  CQORObjTreeNode loose("M9", QOR_NODE_SIM_MODEL);
  ASSERT_EQ(loose.AddLink(&component), 1);
  component.SetId(10000008);
  CIdList list;
  loose.Links()->AppendIds(&list);
  EXPECT_EQ(Values(list), (std::vector<std::uint64_t>{10000008}));
}

}  // namespace
