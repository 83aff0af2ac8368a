// The inverse steps the undo journal builds on: an id table takes an
// allocation and a release back exactly, last first; a collection gives up
// an item without destroying it, and keeps the room it reserved until told.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qortree/id_pointers.h"
#include "qortree/tree_node.h"
#include "qortree/typed_tree.h"
#include "talista/id_list.h"

namespace {

struct TableState {
  std::uint32_t top;
  std::vector<std::uint64_t> free;
  std::uint32_t next;
  bool operator==(const TableState& other) const {
    return top == other.top && free == other.free && next == other.next;
  }
};

TableState StateOf(const CIdPointers& table) {
  TableState state{table.TopIndex(), {}, table.NextIdInRoom()};
  const CIdList* free = table.FreeIndexes();
  for (CListNode* at = free->GetFirst(); at != nullptr; at = free->GetNext(at)) {
    state.free.push_back(free->Inspect(at));
  }
  return state;
}

// Allocations from the top and from the free list's front, and releases,
// each taken back last first: the table is as it was before each step.
TEST(UndoInversesTest, AnIdTableTakesItsStepsBackLastFirst) {
  CIdPointers table(100, 199);
  CIdBased objects[8];
  for (CIdBased& object : objects) ASSERT_EQ(table.AllocateId(&object), 1);
  ASSERT_EQ(table.ReleaseId(103), 1);
  ASSERT_EQ(table.ReleaseId(101), 1);
  ASSERT_EQ(table.ReleaseId(106), 1);
  struct Step {
    bool allocation;
    std::uint32_t id;
    bool fromTop;
    TableState before;
  };
  std::vector<Step> steps;
  CIdBased more[4];
  for (int i = 0; i < 4; ++i) {
    const TableState before = StateOf(table);
    const bool fromTop = table.FreeIndexes()->IsEmpty() != 0;
    ASSERT_EQ(table.AllocateId(&more[i]), 1);
    steps.push_back({true, more[i].Id(), fromTop, before});
    if (i == 1) {
      const TableState beforeRelease = StateOf(table);
      ASSERT_EQ(table.ReleaseId(104), 1);
      steps.push_back({false, 104, false, beforeRelease});
    }
  }
  // A release that is not the last one taken back is refused, as is taking
  // back an allocation from the top that was not the last one there.
  EXPECT_EQ(table.UndoRelease(103, &objects[3]), 0);
  EXPECT_EQ(table.UndoAllocation(100, true), 0);
  for (std::size_t i = steps.size(); i-- > 0;) {
    const Step& step = steps[i];
    if (step.allocation) {
      ASSERT_EQ(table.UndoAllocation(step.id, step.fromTop), 1) << i;
      EXPECT_EQ(table.GetItem(step.id), nullptr);
    } else {
      ASSERT_EQ(table.UndoRelease(step.id, &objects[4]), 1) << i;
      EXPECT_EQ(table.GetItem(step.id), &objects[4]);
    }
    EXPECT_TRUE(StateOf(table) == step.before) << "after taking back step " << i;
  }
  // And forth again: the same ids in the same order.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(table.AllocateId(&more[i]), 1);
    EXPECT_EQ(more[i].Id(), steps[i < 2 ? i : i + 1].id);
    if (i == 1) {
      ASSERT_EQ(table.ReleaseId(104), 1);
    }
  }
}

TEST(UndoInversesTest, AnIdListTakesAnElementInFront) {
  CIdList list;
  list.AddFirst(3);  // empty, no room yet
  list.AddId(4);
  list.AddFirst(2);  // no room in front: the elements move up
  list.RemoveAt(0);
  list.AddFirst(1);  // room in front
  std::vector<std::uint64_t> values;
  for (CListNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    values.push_back(list.Inspect(at));
  }
  EXPECT_EQ(values, (std::vector<std::uint64_t>{1, 3, 4}));
}

std::vector<std::string> NamesOf(const TBSTree<CQORObjTreeNode>& collection) {
  std::vector<std::string> names;
  for (const CTreeNode* at = collection.FirstEntry(); at != nullptr;
       at = collection.NextEntry(at)) {
    names.push_back(static_cast<const CQORObjTreeNode*>(at->Item())->Name());
  }
  return names;
}

// TakeOut hands the item back whole, and a collection under a reservation
// (which keeps an emptied one's entries and a shrunk one's index; the
// out-of-memory test shows that its placements allocate nothing) is
// consistent throughout and after Unreserve.
TEST(UndoInversesTest, ACollectionGivesUpItemsWholeAndStaysConsistentWhileReserved) {
  for (const int count : {3, 12, 40}) {
    TBSTree<CQORObjTreeNode> collection;
    std::vector<CQORObjTreeNode*> nodes;
    for (int i = 0; i < count; ++i) {
      nodes.push_back(new CQORObjTreeNode(("n" + std::to_string(100 + i)).c_str()));
      ASSERT_NE(collection.Place(nodes.back()), nullptr);
    }
    const std::vector<std::string> names = NamesOf(collection);
    collection.Reserve(static_cast<std::size_t>(count) + 5);
    // Out and back in, all of them, twice.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::unique_ptr<CQORObjTreeNode>> out;
      for (CQORObjTreeNode* node : nodes) {
        void* item = collection.TakeOut(collection.Search(node->Name()));
        ASSERT_EQ(item, node);
        out.emplace_back(node);
        EXPECT_TRUE(collection.IsConsistent());
      }
      EXPECT_EQ(collection.GetCount(), 0U);
      EXPECT_EQ(collection.TakeOut(nullptr), nullptr);
      for (auto& node : out) {
        ASSERT_NE(collection.Place(node.release()), nullptr);
        EXPECT_TRUE(collection.IsConsistent());
      }
      EXPECT_EQ(NamesOf(collection), names);
    }
    collection.Unreserve();
    EXPECT_TRUE(collection.IsConsistent());
    for (CQORObjTreeNode* node : nodes) {
      delete static_cast<CQORObjTreeNode*>(collection.TakeOut(collection.Search(node->Name())));
    }
    EXPECT_TRUE(collection.IsConsistent());
  }
}

}  // namespace
