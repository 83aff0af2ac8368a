// Impact analysis: what a deletion would take along, in block order, never
// the object's own id.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cascade_example.h"
#include "qortree/obj_tree.h"
#include "talista/id_list.h"

namespace {

using Ids = std::vector<unsigned long>;

// Each test gets its own tree: source S with areas A and B and streams s1 and s2. A holds models
// m1 and m2 and components c1 and c2, B holds m3 and d1. Component c1 is mapped to m2, and d1 to
// m1 across the areas.
class TreeImpactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids = BuildCascadeExample(tree);
    // A fatal failure in SetUp keeps gtest from running the test body, so no test compares against
    // ids that were never given.
    ASSERT_TRUE(AllSet(ids));
  }

  CQORObjTree tree;
  CascadeIds ids{};
  CIdList list;
};

TEST_F(TreeImpactTest, SourceListsAreasThenTheirContentsThenStreams) {
  // Both areas come first, then A's models and components, then B's, then the streams. d1 appears
  // once, under B, although it is mapped to m1 of A.
  ASSERT_EQ(tree.GetSourceImpactIds(ids.S, &list), 1);
  EXPECT_EQ(IdsOf(list),
            (Ids{ids.A, ids.B, ids.m1, ids.m2, ids.c1, ids.c2, ids.m3, ids.d1, ids.s1, ids.s2}));
}

TEST_F(TreeImpactTest, OriginFormListsEachMatchingAreaWithItsContentsAndNoStreams) {
  const struct {
    QOR_OBJ_ORIGIN_TYPE origin;
    Ids expected;
  } cases[] = {
      {QOR_ORIGIN_SIMULATOR, {ids.A, ids.m1, ids.m2, ids.c1, ids.c2}},
      {QOR_ORIGIN_USER, {ids.B, ids.m3, ids.d1}},
      {QOR_ORIGIN_UNKNOWN, {}},  // compared exactly: no area has origin 0
      {QOR_ORIGIN_IMPORT, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    CIdList found;
    EXPECT_EQ(tree.GetSourceImpactIds(ids.S, c.origin, &found), 1);
    EXPECT_EQ(IdsOf(found), c.expected);
  }
}

// An area node a host placed into a source's collection itself is listed
// by its id, but no area is found under that id: nothing of it follows,
// and the areas after it are listed as ever.
TEST_F(TreeImpactTest, AreaNodePlacedByTheHostIsListedWithoutContents) {
  CQORObjTreeNode* source = tree.GetNode(ids.S);
  ASSERT_NE(source, nullptr);
  auto* raw = new CQORObjTreeNode("AA", QOR_NODE_AREA);
  raw->SetId(499999);  // an area id the tree never handed out
  source->Children()->Place(raw, 499999);
  ASSERT_EQ(tree.GetSourceImpactIds(ids.S, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.A, 499999, ids.B, ids.m1, ids.m2, ids.c1, ids.c2, ids.m3, ids.d1,
                              ids.s1, ids.s2}));
  CIdList byOrigin;
  ASSERT_EQ(tree.GetSourceImpactIds(ids.S, QOR_ORIGIN_USER, &byOrigin), 1);
  EXPECT_EQ(IdsOf(byOrigin), (Ids{ids.B, ids.m3, ids.d1}));
  source->Children()->RemoveItem("AA");
}

// An area without members, and one whose component container a host took
// out itself: their impact lists are empty, and a source lists them by id
// with nothing after them.
TEST_F(TreeImpactTest, AreasWithoutMembersOrWithoutAContainerListNothing) {
  const unsigned long empty = tree.AddArea("S", "E", "Area E", QOR_ORIGIN_USER);
  const unsigned long bare = tree.AddArea("S", "F", "Area F", QOR_ORIGIN_USER);
  ASSERT_NE(empty, 0u);
  ASSERT_NE(bare, 0u);
  CQORObjTreeNode* area = tree.GetNode(bare);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->Children()->RemoveItem(QOR_CONTAINER_TAVRIN_OBJECTS), 1);
  for (const unsigned long id : {empty, bare}) {
    CIdList found;
    EXPECT_EQ(tree.GetAreaImpactIds(id, &found), 1);
    EXPECT_EQ(found.GetLength(), 0u);
  }
  ASSERT_EQ(tree.GetSourceImpactIds(ids.S, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.A, ids.B, empty, bare, ids.m1, ids.m2, ids.c1, ids.c2, ids.m3,
                              ids.d1, ids.s1, ids.s2}));
}

// A source's impact list is its areas' ids, each area's own impact list in
// their order, then its streams: also for a source of many areas, each
// with models, components or neither.
TEST(TreeImpactManyAreasTest, SourceListIsItsAreasThenEachAreasListThenItsStreams) {
  CQORObjTree tree;
  ASSERT_NE(tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR), 0u);
  for (int a = 0; a < 12; ++a) {
    const std::string area = "Area" + std::to_string((a * 7) % 12);
    ASSERT_NE(tree.AddArea("S", area.c_str(), nullptr, QOR_ORIGIN_SIMULATOR), 0u);
    if (a % 3 != 0) {
      ASSERT_NE(tree.AddSimModel("S", area.c_str(), "m", nullptr, nullptr), 0u);
    }
    for (int c = 0; c < a % 4; ++c) {
      const std::string name = "c" + std::to_string(c);
      ASSERT_NE(tree.AddTaComp("S", area.c_str(), name.c_str(), nullptr, nullptr), 0u);
    }
  }
  ASSERT_NE(tree.AddStream("S", "s1", 3005, nullptr), 0u);
  const unsigned long source = tree.GetSourceNode("S")->Id();
  CIdList expected;
  tree.GetSourceAreas(source, &expected);
  const Ids areas = IdsOf(expected);
  for (const unsigned long area : areas) tree.GetAreaImpactIds(area, &expected);
  tree.GetSourceStreamIds(source, &expected, 0);
  CIdList found;
  found.AddId(5, 0);
  ASSERT_EQ(tree.GetSourceImpactIds(source, &found), 1);
  Ids wanted{5};
  for (const unsigned long id : IdsOf(expected)) wanted.push_back(id);
  EXPECT_EQ(IdsOf(found), wanted);
  EXPECT_EQ(areas.size(), 12u);
}

// A component of another area mapped to one of the area's models goes with
// the area's deletion but is listed only by that model.
TEST_F(TreeImpactTest, AreaListsItsOwnMembersOnlyAndModelListsItsMappedComponents) {
  ASSERT_EQ(tree.GetAreaImpactIds(ids.A, &list), 1);
  EXPECT_EQ(IdsOf(list), (Ids{ids.m1, ids.m2, ids.c1, ids.c2}));
  // A second list is needed because the calls append, and the fixture's list already holds A's
  // four ids.
  CIdList ofModel;
  ASSERT_EQ(tree.GetImpactIds(ids.m1, &ofModel), 1);
  EXPECT_EQ(IdsOf(ofModel), Ids{ids.d1});
}

// An unused id in the component range gives 1 with an empty list, while an unused area id gives 0.
// So a result of 1 does not prove that the object exists.
TEST_F(TreeImpactTest, RangeOfTheIdPicksTheAnswer) {
  const struct {
    const char* what;
    unsigned long id;
    int result;
    Ids expected;
  } cases[] = {
      {"source",
       ids.S,
       1,
       {ids.A, ids.B, ids.m1, ids.m2, ids.c1, ids.c2, ids.m3, ids.d1, ids.s1, ids.s2}},
      {"area", ids.B, 1, {ids.m3, ids.d1}},
      {"model", ids.m2, 1, {ids.c1}},
      {"component", ids.c1, 1, {}},
      {"unused component id", QOR_LAST_TACOMP_ID, 1, {}},
      {"unused area id", QOR_LAST_AREA_ID, 0, {}},
      {"stream", ids.s1, 0, {}},
      {"zero", 0, 0, {}},
      {"above the source range", QOR_LAST_SOURCE_ID + 1, 0, {}},
      {"between pre-mapped and utility", QOR_LAST_PREMAP_STREAM_ID + 1, 0, {}},
      {"beyond every range", QOR_LAST_USER_STREAM_ID + 1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CIdList found;
    EXPECT_EQ(tree.GetImpactIds(c.id, &found), c.result);
    EXPECT_EQ(IdsOf(found), c.expected);
  }
}

TEST_F(TreeImpactTest, MissingListOrWrongKindFailsAndAddsNothing) {
  EXPECT_EQ(tree.GetImpactIds(ids.S, nullptr), 0);
  EXPECT_EQ(tree.GetSourceImpactIds(ids.S, nullptr), 0);
  EXPECT_EQ(tree.GetSourceImpactIds(ids.S, QOR_ORIGIN_SIMULATOR, nullptr), 0);
  EXPECT_EQ(tree.GetAreaImpactIds(ids.A, nullptr), 0);
  EXPECT_EQ(tree.GetTaCompImpactIds(ids.c1, nullptr), 0);
  EXPECT_EQ(tree.GetSourceImpactIds(ids.A, &list), 0);
  EXPECT_EQ(tree.GetSourceImpactIds(ids.A, QOR_ORIGIN_SIMULATOR, &list), 0);
  EXPECT_EQ(tree.GetAreaImpactIds(ids.S, &list), 0);
  // One list goes through all the wrong-kind calls, so this single check shows that none of them
  // added an id before failing.
  EXPECT_EQ(list.IsEmpty(), 1);
}

// A value above 32 bits whose low bits are a real id names nothing.
TEST_F(TreeImpactTest, IdsAboveThirtyTwoBitsHaveNoImpactList) {
  // Where unsigned long has 32 bits, as on Windows, the cast below would give back the real id and
  // the expected 0 would be wrong.
  if constexpr (sizeof(unsigned long) > 4) {
    const std::uint64_t high = std::uint64_t{1} << 32;
    for (unsigned long id : {ids.S, ids.A, ids.m1}) {
      const auto wide = static_cast<unsigned long>(high + id);
      EXPECT_EQ(tree.GetImpactIds(wide, &list), 0) << id;
      EXPECT_EQ(tree.GetSourceImpactIds(wide, QOR_ORIGIN_SIMULATOR, &list), 0) << id;
      EXPECT_EQ(tree.GetAreaImpactIds(wide, &list), 0) << id;
    }
    EXPECT_TRUE(list.IsEmpty());
  }
}

TEST_F(TreeImpactTest, SourceWithNothingUnderItListsNothing) {
  const unsigned long bare = tree.AddSource("Bare", nullptr, QOR_ORIGIN_USER);
  // The 5 put in beforehand shows that the call neither clears the list nor adds to it.
  list.AddId(5, 0);
  EXPECT_EQ(tree.GetSourceImpactIds(bare, &list), 1);
  EXPECT_EQ(IdsOf(list), Ids{5});
}

}  // namespace
