// Listings: the ids under a source, an area or the whole tree, one collection
// at a time in name order, added to what the caller's list holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cascade_example.h"
#include "qortree/node_holder.h"
#include "qortree/obj_tree.h"
#include "qortree/typed_tree.h"
#include "sample_tree.h"
#include "talista/id_list.h"

namespace {

using Ids = std::vector<unsigned long>;

// Adds to the cascade example what the empty and cross-source cases need: T has an area X with one
// component and no model, and U has nothing under it.
class TreeListingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids = BuildCascadeExample(tree);
    ASSERT_TRUE(AllSet(ids));
    // A second source with a component of its own, and one of unknown origin.
    t = tree.AddSource("T", nullptr, QOR_ORIGIN_USER);
    tree.AddArea("T", "X", nullptr, QOR_ORIGIN_USER);
    x1 = tree.AddTaComp("T", "X", "x1", nullptr, nullptr);
    u = tree.AddSource("U", nullptr, QOR_ORIGIN_UNKNOWN);
    ASSERT_NE(t, 0u);
    ASSERT_NE(x1, 0u);
    ASSERT_NE(u, 0u);
  }

  CQORObjTree tree;
  CascadeIds ids{};
  unsigned long t = 0, x1 = 0, u = 0;
  CIdList list;
};

// The result tells whether the call was valid, not whether it found something, so an empty tree
// gives 1 for each origin.
TEST(TreeListingsEmptyTest, EmptyTreeListsNothingAndSucceeds) {
  CQORObjTree empty;
  CIdList list;
  for (QOR_OBJ_ORIGIN_TYPE origin :
       {QOR_ORIGIN_UNKNOWN, QOR_ORIGIN_SIMULATOR, QOR_ORIGIN_USER, QOR_ORIGIN_IMPORT}) {
    EXPECT_EQ(empty.GetSources(&list, origin), 1);
  }
  EXPECT_EQ(empty.GetTreeTaCompIds(&list), 1);
  EXPECT_EQ(list.IsEmpty(), 1);
}

// Origin unknown acts here as a wildcard and gives S, T and U. GetSourceImpactIds compares the
// same value exactly, so the two must not share one filter.
TEST_F(TreeListingsTest, SourcesOfOneOriginOrAllOfThemForOriginUnknown) {
  const struct {
    QOR_OBJ_ORIGIN_TYPE origin;
    Ids expected;
  } cases[] = {
      {QOR_ORIGIN_UNKNOWN, {ids.S, t, u}},  // all, the unknown-origin one included
      {QOR_ORIGIN_SIMULATOR, {ids.S}},
      {QOR_ORIGIN_USER, {t}},
      {QOR_ORIGIN_IMPORT, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    CIdList found;
    EXPECT_EQ(tree.GetSources(&found, c.origin), 1);
    EXPECT_EQ(IdsOf(found), c.expected);
  }
}

// Nothing is cleared or checked for duplicates: 7 stays in front and the second call adds A and B
// again. A caller that wants a fresh answer has to pass an empty list.
TEST_F(TreeListingsTest, IdsAreAddedToWhatTheListHoldsAgainOnEveryCall) {
  list.AddId(7, 0);
  ASSERT_EQ(tree.GetSourceAreas(ids.S, &list), 1);
  ASSERT_EQ(tree.GetSourceAreas(ids.S, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{7, ids.A, ids.B, ids.A, ids.B}));
}

// The source forms go area by area, so the models of S are m1 and m2 from A followed by m3 from B.
TEST_F(TreeListingsTest, GatheringFormsAddOneBlockPerAreaAndPerSource) {
  const struct {
    const char* what;
    // All four listings have this signature, which lets one table hold them as member pointers;
    // they must stay const to be stored here.
    int (CQORObjTree::*listing)(unsigned long, CIdList*) const;
    unsigned long id;
    Ids expected;
  } cases[] = {
      {"models of A", &CQORObjTree::GetAreaSimIds, ids.A, {ids.m1, ids.m2}},
      {"components of A", &CQORObjTree::GetAreaTaCompIds, ids.A, {ids.c1, ids.c2}},
      {"models of S", &CQORObjTree::GetSourceSimIds, ids.S, {ids.m1, ids.m2, ids.m3}},
      {"components of S", &CQORObjTree::GetSourceTaCompIds, ids.S, {ids.c1, ids.c2, ids.d1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CIdList found;
    // The inner parentheses are required, because the call operator binds more tightly than .*
    // does.
    EXPECT_EQ((tree.*c.listing)(c.id, &found), 1);
    EXPECT_EQ(IdsOf(found), c.expected);
  }
  // The whole-tree form continues past S into the next source, so x1 of T follows d1.
  ASSERT_EQ(tree.GetTreeTaCompIds(&list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.c1, ids.c2, ids.d1, x1}));
}

TEST_F(TreeListingsTest, StreamsOfOneClassOrAllTogetherInNameOrder) {
  // Added last but named to sort first, so the class 0 row tells name order from the order of
  // adding and from grouping by class.
  tree.AddPremapStream("S", "a-premap", nullptr);
  const unsigned long premap = tree.GetStreamId("S", "a-premap", 0);
  const struct {
    unsigned long streamClass;
    Ids expected;
  } cases[] = {
      {0, {premap, ids.s1, ids.s2}},  // not grouped by class
      {QOR_CLASS_UTILITY_STREAM, {ids.s1}},
      {QOR_CLASS_PROCESS_STREAM, {ids.s2}},
      {QOR_CLASS_PREMAP_STREAM, {premap}},
      {QOR_CLASS_USER_STREAM, {}},
      {QOR_CLASS_AREA, {}},  // codes of no stream class list nothing
      {1, {}},
      {9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.streamClass);
    CIdList found;
    // The result is 1 for codes outside the stream classes too, so a mistyped class shows only as
    // an empty list.
    EXPECT_EQ(tree.GetSourceStreamIds(ids.S, &found, c.streamClass), 1);
    EXPECT_EQ(IdsOf(found), c.expected);
  }
}

TEST_F(TreeListingsTest, ContainerNameIsMatchedWithoutCaseAndOnlyContainersAreFound) {
  EXPECT_EQ(tree.GetAreaImpactIds(ids.A, "__$$__container_simulator__objects__", &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.m1, ids.m2}));
  CIdList untouched;
  // A name that is no container gives 0 and not an empty success, unlike an area without models,
  // which gives 1.
  EXPECT_EQ(tree.GetAreaImpactIds(ids.A, "m1", &untouched), 0);
  EXPECT_EQ(tree.GetAreaImpactIds(ids.A, nullptr, &untouched), 0);
  EXPECT_EQ(untouched.IsEmpty(), 1);
}

TEST_F(TreeListingsTest, AreaWithoutModelsListsNothingAndSucceeds) {
  const unsigned long x = tree.GetAreaId("T", "X");
  EXPECT_EQ(tree.GetAreaSimIds(x, &list), 1);
  EXPECT_EQ(list.IsEmpty(), 1);
}

// Result and nothing added, for a missing list and for ids of the wrong kind.
TEST_F(TreeListingsTest, FailuresAddNothingAndGiveTheDocumentedResult) {
  const struct {
    const char* what;
    int result;
    // A plain function pointer is enough because the lambdas capture nothing; tree, ids and list
    // are therefore handed in as arguments.
    int (*call)(const CQORObjTree&, const CascadeIds&, CIdList*);
  } cases[] = {
      {"sources, no list", 0,
       [](const CQORObjTree& tr, const CascadeIds&, CIdList*) {
         return tr.GetSources(nullptr, QOR_ORIGIN_UNKNOWN);
       }},
      {"areas, no list", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList*) {
         return tr.GetSourceAreas(i.S, nullptr);
       }},
      {"areas of an area id", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList* l) {
         return tr.GetSourceAreas(i.A, l);
       }},
      {"members, no list", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList*) {
         return tr.GetAreaSimIds(i.A, nullptr);
       }},
      {"members of a source id", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList* l) {
         return tr.GetAreaTaCompIds(i.S, l);
       }},
      {"members of id 0", 0,
       [](const CQORObjTree& tr, const CascadeIds&, CIdList* l) {
         return tr.GetAreaImpactIds(0, QOR_CONTAINER_TAVRIN_OBJECTS, l);
       }},
      {"streams, no list", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList*) {
         return tr.GetSourceStreamIds(i.S, nullptr, 0);
       }},
      {"streams of an area id", 0,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList* l) {
         return tr.GetSourceStreamIds(i.A, l, 0);
       }},
      {"source models of an area id", 1,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList* l) {
         // The forms that gather over areas or sources give 1 even for a wrong id or no list, so a
         // caller cannot use their result to detect either.
         return tr.GetSourceSimIds(i.A, l);
       }},
      {"source components, no list", 1,
       [](const CQORObjTree& tr, const CascadeIds& i, CIdList*) {
         return tr.GetSourceTaCompIds(i.S, nullptr);
       }},
      {"tree components, no list", 1,
       [](const CQORObjTree& tr, const CascadeIds&, CIdList*) {
         return tr.GetTreeTaCompIds(nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CIdList found;
    EXPECT_EQ(c.call(tree, ids, &found), c.result);
    EXPECT_EQ(found.IsEmpty(), 1);
  }
}

// A value above 32 bits whose low bits are a real id names nothing.
TEST_F(TreeListingsTest, IdsAboveThirtyTwoBitsListNothing) {
  if constexpr (sizeof(unsigned long) > 4) {
    // Sets bit 32 above a real id: the low 32 bits of the result still equal that id, so a cut
    // argument would find the object.
    const auto wide = [](unsigned long id) {
      return static_cast<unsigned long>((std::uint64_t{1} << 32) + id);
    };
    EXPECT_EQ(tree.GetSourceAreas(wide(ids.S), &list), 0);
    EXPECT_EQ(tree.GetSourceStreamIds(wide(ids.S), &list, 0), 0);
    EXPECT_EQ(tree.GetAreaSimIds(wide(ids.A), &list), 0);
    EXPECT_EQ(tree.GetSourceSimIds(wide(ids.S), &list), 1);
    EXPECT_EQ(tree.GetSourceTaCompIds(wide(ids.S), &list), 1);
    EXPECT_TRUE(list.IsEmpty());
  }
}

TEST_F(TreeListingsTest, DeletedObjectsAreNotListed) {
  // m3 is B's only model; B itself stays and simply adds nothing, leaving the two models of A.
  ASSERT_EQ(tree.Delete(ids.m3), 1);
  EXPECT_EQ(tree.GetSourceSimIds(ids.S, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.m1, ids.m2}));
}

TEST_F(TreeListingsTest, SourceWithoutAreasOrStreamsListsNothingAndSucceeds) {
  EXPECT_EQ(tree.GetSourceAreas(u, &list), 1);
  EXPECT_EQ(tree.GetSourceStreamIds(u, &list, 0), 1);
  EXPECT_EQ(tree.GetSourceStreamIds(u, &list, QOR_CLASS_USER_STREAM), 1);
  EXPECT_EQ(tree.GetSourceTaCompIds(u, &list), 1);
  EXPECT_EQ(list.IsEmpty(), 1);
}

// ---- Ids kept in the collections' entries --------------------------------------

// The listings read each id from the entry that holds the node, not from the
// node: every entry the tree makes must carry its node's id (a link's entry:
// its component's id). Collects a text per entry below `node` that does not.
void EntriesMissingTheirIds(const CQORObjTreeNode& node, std::vector<std::string>* missing) {
  // The Existing functions give null for a collection the node does not have, so each is checked
  // before the walk.
  for (const TBSTree<CQORObjTreeNode>* members :
       {node.ExistingChildren(), node.ExistingStreams()}) {
    if (members == nullptr) continue;
    for (const CTreeNode* entry = members->FirstEntry(); entry != nullptr;
         entry = members->NextEntry(entry)) {
      const auto* member = static_cast<const CQORObjTreeNode*>(entry->Item());
      // A container node has id 0, so its entry must hold 0 as well.
      if (entry->Data() != member->Id()) {
        missing->push_back(std::string(member->Name()) + " #" + std::to_string(member->Id()));
      }
      // Goes down even after a mismatch, so that one run collects every wrong entry and not just
      // the first.
      EntriesMissingTheirIds(*member, missing);
    }
  }
  const TBSTree<CQORObjTreeNodeHolder>* links = node.ExistingLinks();
  if (links == nullptr) return;
  for (const CTreeNode* entry = links->FirstEntry(); entry != nullptr;
       entry = links->NextEntry(entry)) {
    const auto* holder = static_cast<const CQORObjTreeNodeHolder*>(entry->Item());
    // Links are compared but not followed: the linked component is a member of its own area's
    // container and is reached from there.
    if (entry->Data() != holder->Id()) {
      missing->push_back(std::string(node.Name()) + " -> " + holder->Node()->Name());
    }
  }
}

// The same for everything below the given sources (the root collection is
// the tree's own and not reached here).
std::vector<std::string> EntriesMissingTheirIds(const CQORObjTree& tree,
                                                const std::vector<unsigned long>& sources) {
  std::vector<std::string> missing;
  for (const unsigned long source : sources) {
    const CQORObjTreeNode* node = tree.GetNode(source);
    // A missing source must give a text, since an empty result would pass as success.
    if (node == nullptr) return {"no source #" + std::to_string(source)};
    EntriesMissingTheirIds(*node, &missing);
  }
  return missing;
}

// Save hands its output to this callback, with the vector passed through as context. Appending at
// the end keeps the bytes in the order they arrive, whether in one call or many.
int AppendTo(const void* bytes, std::size_t size, void* context) {
  const auto* begin = static_cast<const unsigned char*>(bytes);
  auto* into = static_cast<std::vector<unsigned char>*>(context);
  into->insert(into->end(), begin, begin + size);
  return 1;
}

// Built, copied, assigned and loaded: the sample tree (every kind, links,
// reused ids) with an area large enough for its collection to be indexed.
TEST(TreeListingEntriesTest, EveryEntryTheTreeMakesCarriesItsNodesId) {
  CQORObjTree built;
  const SampleIds ids = BuildSampleTree(built);
  ASSERT_TRUE(AllSet(ids));
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Many-" + std::to_string(i);
    // Mapping each of the 40 components to m2 makes its collection of links grow along with the
    // area's collection, so both walks see many entries.
    ASSERT_NE(built.AddMappedTaComp("S2", "C", name.c_str(), ids.m2, nullptr, nullptr), 0UL);
  }
  // The same ids are used for the copies and the loaded tree, because copying and loading are
  // expected to keep them; a changed source id would be reported as missing.
  const std::vector<unsigned long> sources{ids.s1, ids.s2};
  EXPECT_EQ(EntriesMissingTheirIds(built, sources), std::vector<std::string>{});

  CQORObjTree copied(built);
  EXPECT_EQ(EntriesMissingTheirIds(copied, sources), std::vector<std::string>{});
  CQORObjTree assigned;
  // A statement of its own, because initialising from the built tree would run the copy
  // constructor again instead of the assignment.
  assigned = built;
  EXPECT_EQ(EntriesMissingTheirIds(assigned, sources), std::vector<std::string>{});

  std::vector<unsigned char> bytes;
  ASSERT_EQ(built.Save(AppendTo, &bytes), 1);
  CQORObjTree loaded;
  ASSERT_EQ(loaded.Load(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(EntriesMissingTheirIds(loaded, sources), std::vector<std::string>{});
  EXPECT_EQ(loaded.Validate(), 1);
}

}  // namespace
