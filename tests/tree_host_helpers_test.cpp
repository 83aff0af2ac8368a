// Small helpers a host would otherwise write: the kind of an id from its
// range alone, and the component map read through a const tree.
#include <gtest/gtest.h>

#include <cstdint>

#include "qortree/obj_tree.h"
#include "tree_test_ids.h"

namespace {

// The table holds both ends of each range and several ids just outside one. QOR_LAST_AREA_ID must
// still be an area while the next value is already unknown, so a bound that is off by one fails a
// row.
TEST(NodeTypeOfIdTest, EveryRangeEdgeGivesItsKindAndEveryGapGivesUnknown) {
  const struct {
    unsigned long id;
    QOR_OBJ_NODE_TYPE kind;
  } cases[] = {
      {0, QOR_NODE_UNKNOWN},
      {QOR_FIRST_SOURCE_ID - 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_SOURCE_ID, QOR_NODE_SOURCE},
      {QOR_LAST_SOURCE_ID, QOR_NODE_SOURCE},
      {QOR_LAST_SOURCE_ID + 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_AREA_ID, QOR_NODE_AREA},
      {QOR_LAST_AREA_ID, QOR_NODE_AREA},
      {QOR_LAST_AREA_ID + 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_SIM_MODEL_ID, QOR_NODE_SIM_MODEL},
      {QOR_LAST_SIM_MODEL_ID, QOR_NODE_SIM_MODEL},
      {QOR_FIRST_TACOMP_ID - 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_TACOMP_ID, QOR_NODE_TAVRIN_COMP},
      {QOR_LAST_TACOMP_ID, QOR_NODE_TAVRIN_COMP},
      {QOR_LAST_TACOMP_ID + 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_PROCESS_STREAM_ID, QOR_NODE_PROCESS_STREAM},
      {QOR_LAST_PROCESS_STREAM_ID, QOR_NODE_PROCESS_STREAM},
      {QOR_FIRST_PREMAP_STREAM_ID, QOR_NODE_PREMAP_STREAM},
      {QOR_LAST_PREMAP_STREAM_ID, QOR_NODE_PREMAP_STREAM},
      {QOR_LAST_PREMAP_STREAM_ID + 1, QOR_NODE_UNKNOWN},  // the unused block
      {QOR_FIRST_UTILITY_STREAM_ID - 1, QOR_NODE_UNKNOWN},
      {QOR_FIRST_UTILITY_STREAM_ID, QOR_NODE_UTILITY_STREAM},
      {QOR_LAST_UTILITY_STREAM_ID, QOR_NODE_UTILITY_STREAM},
      {QOR_FIRST_USER_STREAM_ID, QOR_NODE_USER_STREAM},
      {QOR_LAST_USER_STREAM_ID, QOR_NODE_USER_STREAM},
      {QOR_LAST_USER_STREAM_ID + 1, QOR_NODE_UNKNOWN},
      {0xFFFFFFFFUL, QOR_NODE_UNKNOWN},
  };
  // Streams the id into the failure message, since a kind on its own would not tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(QORNodeTypeOfId(c.id), c.kind) << c.id;
  // Never the kind of the low 32 bits.
  for (unsigned long wide : Above32Bits({QOR_FIRST_SOURCE_ID, QOR_FIRST_TACOMP_ID})) {
    EXPECT_EQ(QORNodeTypeOfId(wide), QOR_NODE_UNKNOWN);
  }
}

// A report names objects that are gone; their kinds still follow from the ids.
TEST(NodeTypeOfIdTest, TellsTheKindsOfADeletionReport) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddSimModel("S", "A", "M", nullptr, nullptr);
  tree.AddTaComp("S", "A", "TAVRIN_COMP_00c1", nullptr, nullptr);
  tree.AddUserStream("S", "u", nullptr);
  CIdList report;
  ASSERT_EQ(tree.Delete(tree.GetSourceId("S"), &report), 1);
  // The kind itself is the index, so each kind value reached in the loop has to lie in 0 to 9.
  int counts[10] = {};
  for (std::uint32_t i = 0; i < report.GetLength(); ++i) {
    std::uint64_t id = 0;
    report.GetAt(i, &id);
    // The node is already gone, so the kind counted below can come from the id's range alone.
    EXPECT_EQ(tree.GetNode(static_cast<unsigned long>(id)), nullptr);
    ++counts[QORNodeTypeOfId(static_cast<unsigned long>(id))];
  }
  // S was given exactly one object of each of these four kinds, so a missing or repeated id in the
  // report shows as a count other than 1.
  EXPECT_EQ(counts[QOR_NODE_AREA], 1);
  EXPECT_EQ(counts[QOR_NODE_SIM_MODEL], 1);
  EXPECT_EQ(counts[QOR_NODE_TAVRIN_COMP], 1);
  EXPECT_EQ(counts[QOR_NODE_USER_STREAM], 1);
  EXPECT_EQ(counts[QOR_NODE_UNKNOWN], 0);
}

// A function that is handed the tree for reading only.
int CountItems(const CQORObjTree& tree, const char* area) {
  // Returns -1 when the map has no list for the area, which keeps that case apart from a count of
  // 0.
  CStrList items;
  if (tree.GetCmpMap().GetOneList(area, items, 0) == 0) return -1;
  CStrList all;
  // Takes no area: the texts of the whole map are counted, which match those of the area only
  // while no other area has components.
  tree.GetCmpMap().GetTotalList(all, 1);
  return static_cast<int>(items.GetLength() + all.GetLength());
}

TEST(ConstCmpMapTest, AConstTreeReadsTheSameMap) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_USER);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddTaComp("S", "A", "TAVRIN_COMP_00c1", "Pump", nullptr);
  tree.AddTaComp("S", "A", "TAVRIN_COMP_00c2", "Valve", nullptr);
  EXPECT_EQ(CountItems(tree, "A"), 4);  // two items, two display texts
  EXPECT_EQ(CountItems(tree, "B"), -1);
  const CQORObjTree& reading = tree;
  // Addresses are compared, not contents: the const tree has to hand out the one map by reference
  // and not a copy.
  EXPECT_EQ(&reading.GetCmpMap(), &tree.GetCmpMap());
}

}  // namespace
