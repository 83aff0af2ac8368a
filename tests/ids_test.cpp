// Id tables: handing out, finding, releasing and reusing ids of one range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "id_free_list.h"
#include "qortree/id_based.h"
#include "qortree/id_pointers.h"
#include "qortree/obj_tree.h"
#include "talista/id_list.h"

namespace {

constexpr std::uint32_t kFirst = 10001;
constexpr std::uint32_t kLast = 50000;
constexpr std::uint32_t kRangeSize = kLast - kFirst + 1;

// A table over the source range with a pool of objects to register.
class IdTableTest : public ::testing::Test {
 protected:
  IdTableTest() : table(kFirst, kLast), objects(kRangeSize + 1) {}

  // Registers objects[from..count) and checks that each gets the next id.
  void AllocateInOrder(std::uint32_t count, std::uint32_t from = 0) {
    for (std::uint32_t i = from; i < count; ++i) {
      ASSERT_EQ(table.AllocateId(&objects[i]), 1) << "allocation " << i;
      ASSERT_EQ(objects[i].Id(), kFirst + i);
    }
  }

  CIdPointers table;
  std::vector<CIdBased> objects;
};

TEST_F(IdTableTest, FreshTableFindsAndReleasesNothing) {
  EXPECT_EQ(table.GetItem(kFirst), nullptr);
  EXPECT_EQ(table.ReleaseId(kFirst), 0);
  EXPECT_EQ(table.Capacity(), 0u);
  EXPECT_EQ(table.TopIndex(), 0u);
  EXPECT_EQ(table.FreeIndexes()->IsEmpty(), 1);
}

TEST_F(IdTableTest, FirstAllocationHandsOutFirstIdAndMakesOneStep) {
  ASSERT_EQ(table.AllocateId(&objects[0]), 1);
  EXPECT_EQ(objects[0].Id(), kFirst);
  EXPECT_EQ(table.GetItem(kFirst), &objects[0]);
  EXPECT_EQ(table.Capacity(), 4096u);
  EXPECT_EQ(table.TopIndex(), 1u);
  EXPECT_EQ(table.Slots()[0], &objects[0]);
  EXPECT_EQ(table.Slots()[4095], nullptr);
}

TEST_F(IdTableTest, ReleasedIdIsHandedOutBeforeNewOnes) {
  AllocateInOrder(10);
  EXPECT_EQ(table.ReleaseId(10005), 1);
  EXPECT_EQ(table.GetItem(10005), nullptr);
  EXPECT_EQ(table.IsReleased(10005), 1);
  // The released object is not told.
  EXPECT_EQ(objects[4].Id(), 10005u);

  CIdBased reused;
  ASSERT_EQ(table.AllocateId(&reused), 1);
  EXPECT_EQ(reused.Id(), 10005u);
  EXPECT_EQ(table.GetItem(10005), &reused);
  EXPECT_EQ(table.IsReleased(10005), 0);
  EXPECT_EQ(table.TopIndex(), 10u);
}

TEST_F(IdTableTest, ReleasedIdsComeBackOldestFirst) {
  AllocateInOrder(10);
  const std::uint32_t released[] = {10007, 10003, 10009};
  for (std::uint32_t id : released) ASSERT_EQ(table.ReleaseId(id), 1);
  EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{6, 2, 8}));

  for (std::uint32_t id : released) {
    CIdBased object;
    ASSERT_EQ(table.AllocateId(&object), 1);
    EXPECT_EQ(object.Id(), id);
  }
  CIdBased fresh;
  ASSERT_EQ(table.AllocateId(&fresh), 1);
  EXPECT_EQ(fresh.Id(), 10011u);
}

TEST_F(IdTableTest, IdsOutsideTheHandedOutPartAreRejected) {
  AllocateInOrder(10);
  const std::uint32_t rejected[] = {
      0, kFirst - 1, 10011, 20000, kLast, kLast + 1, std::numeric_limits<std::uint32_t>::max()};
  for (std::uint32_t id : rejected) {
    SCOPED_TRACE(id);
    EXPECT_EQ(table.GetItem(id), nullptr);
    EXPECT_EQ(table.ReleaseId(id), 0);
    EXPECT_EQ(table.IsReleased(id), 0);
    CIdBased other;
    EXPECT_EQ(table.ReplaceItem(id, &other), 0);
    EXPECT_EQ(other.Id(), 0u);
  }
  EXPECT_EQ(table.TopIndex(), 10u);
  EXPECT_EQ(table.FreeIndexes()->IsEmpty(), 1);
  CIdBased next;
  ASSERT_EQ(table.AllocateId(&next), 1);
  EXPECT_EQ(next.Id(), 10011u);
}

// The index form must agree with the id form for every slot: handed out,
// released, never handed out (within and beyond the grown slots), and ids
// below the range, whose offset wraps around; and so must the slots
// themselves below the capacity.
TEST_F(IdTableTest, GetItemAtAgreesWithGetItemForEveryIndex) {
  AllocateInOrder(10);
  ASSERT_EQ(table.ReleaseId(kFirst + 3), 1);
  for (std::uint32_t index : {0u, 3u, 9u, 10u, 4095u, 4096u, kRangeSize, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(table.GetItemAt(index), table.GetItem(kFirst + index));
    if (index < table.Capacity()) {
      EXPECT_EQ(table.Slots()[index], table.GetItemAt(index));
    }
  }
  EXPECT_EQ(table.GetItemAt(9), &objects[9]);
  EXPECT_EQ(table.GetItemAt(3), nullptr);
  EXPECT_EQ(table.GetItemAt(static_cast<std::uint32_t>(0u - 1u)), nullptr);
}

// The capacity grows in steps of 4096, the last step cut to the range size
// (40000 ids: 4096, 8192, ..., 36864, then 40000), whether or not a step
// enlarges the array (it doubles it: 8192 to 16384 slots at the third step,
// which the fourth then uses). At each boundary the step is taken by the
// first id that finds no room, and every object handed out before it is
// still found, in the slots as through GetItem.
TEST_F(IdTableTest, GrowthTakesStepsOf4096AndStopsAtTheRangeSize) {
  const struct {
    std::uint32_t handedOut;
    std::uint32_t capacity;
  } steps[] = {{1, 4096},           {4096, 4096},
               {4097, 8192},        {8192, 8192},
               {8193, 12288},       {12289, 16384},
               {16385, 20480},      {36864, 36864},
               {36865, kRangeSize}, {kRangeSize, kRangeSize}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.handedOut);
    AllocateInOrder(step.handedOut, table.TopIndex());
    ASSERT_EQ(table.Capacity(), step.capacity);
    for (std::uint32_t i = 0; i < step.handedOut; ++i) {
      ASSERT_EQ(table.GetItem(kFirst + i), &objects[i]) << "index " << i;
      ASSERT_EQ(table.Slots()[i], &objects[i]) << "index " << i;
    }
    for (std::uint32_t i = step.handedOut; i < step.capacity; ++i) {
      ASSERT_EQ(table.Slots()[i], nullptr) << "index " << i;
    }
  }
  EXPECT_EQ(table.AllocateId(nullptr), 0);
}

// Released ids of the first array and of later ones come back in their
// order of release, before any id above the high-water mark, and the step
// after them is taken only by an id that finds no released one.
TEST_F(IdTableTest, ReleasedIdsComeBackInOrderAcrossGrowthSteps) {
  AllocateInOrder(8194);
  ASSERT_EQ(table.Capacity(), 12288u);
  const std::uint32_t released[] = {kFirst + 8000, kFirst + 5, kFirst + 8193, kFirst + 4096};
  for (std::uint32_t id : released) ASSERT_EQ(table.ReleaseId(id), 1);
  EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{8000, 5, 8193, 4096}));
  for (std::uint32_t id : released) {
    CIdBased object;
    ASSERT_EQ(table.AllocateId(&object), 1);
    EXPECT_EQ(object.Id(), id);
    ASSERT_EQ(table.ReplaceItem(id, &objects[id - kFirst]), 1);
  }
  EXPECT_EQ(table.Capacity(), 12288u);
  AllocateInOrder(12289, 8194);
  EXPECT_EQ(table.Capacity(), 16384u);
  for (std::uint32_t i = 0; i < 12289; ++i) ASSERT_EQ(table.GetItem(kFirst + i), &objects[i]) << i;
}

TEST_F(IdTableTest, WholeRangeIsHandedOutAndThenExhausted) {
  AllocateInOrder(kRangeSize);
  EXPECT_EQ(table.Capacity(), kRangeSize);
  EXPECT_EQ(objects[kRangeSize - 1].Id(), kLast);

  CIdBased& extra = objects[kRangeSize];
  extra.SetId(777);
  EXPECT_EQ(table.AllocateId(&extra), 0);
  EXPECT_EQ(extra.Id(), 777u);
  EXPECT_EQ(table.TopIndex(), kRangeSize);
  EXPECT_EQ(table.GetItem(kLast), &objects[kRangeSize - 1]);
}

// The inverses refuse what no step of the table did, and change nothing.
TEST_F(IdTableTest, InversesRefuseWhatTheTableDidNotDo) {
  AllocateInOrder(4);
  ASSERT_EQ(table.ReleaseId(kFirst + 1), 1);
  const std::vector<std::uint64_t> freeBefore = FreeList(table);
  EXPECT_EQ(table.UndoAllocation(kFirst - 1, false), 0);     // outside the range
  EXPECT_EQ(table.UndoAllocation(kFirst + 10, true), 0);     // never handed out
  EXPECT_EQ(table.UndoAllocation(kFirst + 1, false), 0);     // released, not in use
  EXPECT_EQ(table.UndoRelease(kFirst + 2, &objects[2]), 0);  // in use, not released
  EXPECT_EQ(table.UndoRelease(kLast + 1, &objects[2]), 0);   // outside the range
  EXPECT_EQ(FreeList(table), freeBefore);
  EXPECT_EQ(table.GetItem(kFirst + 2), &objects[2]);
  EXPECT_EQ(table.TopIndex(), 4U);
  // Taken back with no object, the slot stays empty and in use.
  EXPECT_EQ(table.UndoRelease(kFirst + 1, nullptr), 1);
  EXPECT_EQ(table.GetItem(kFirst + 1), nullptr);
  EXPECT_EQ(table.IsReleased(kFirst + 1), 0);
  EXPECT_TRUE(FreeList(table).empty());
}

TEST(IdTableSmallRange, ExhaustedAfterItsFiveIdsAndReusesAReleasedOne) {
  CIdPointers table(5, 9);
  std::vector<CIdBased> objects(6);
  for (std::uint32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(table.AllocateId(&objects[i]), 1);
    EXPECT_EQ(objects[i].Id(), 5 + i);
  }
  EXPECT_EQ(table.Capacity(), 5u);
  EXPECT_EQ(table.AllocateId(&objects[5]), 0);
  EXPECT_EQ(objects[5].Id(), 0u);

  ASSERT_EQ(table.ReleaseId(7), 1);
  ASSERT_EQ(table.AllocateId(&objects[5]), 1);
  EXPECT_EQ(objects[5].Id(), 7u);
  EXPECT_EQ(table.AllocateId(nullptr), 0);
}

TEST(IdTableSmallRange, RangeWithLastNotAboveFirstHandsOutNothing) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  const Range ranges[] = {{5, 5}, {9, 5}, {0, 0}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.first << ".." << range.last);
    CIdPointers table(range.first, range.last);
    CIdBased object;
    EXPECT_EQ(table.AllocateId(&object), 0);
    EXPECT_EQ(table.AllocateId(nullptr), 0);
    EXPECT_EQ(object.Id(), 0u);
    EXPECT_EQ(table.Capacity(), 0u);
    EXPECT_EQ(table.GetItem(range.first), nullptr);
    EXPECT_EQ(table.ReleaseId(range.first), 0);
  }
}

TEST(IdTableSmallRange, RangeAtTheTopOfThirtyTwoBitsEndsAtItsLastId) {
  const std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  CIdPointers table(top - 3, top);
  std::vector<CIdBased> objects(4);
  for (CIdBased& object : objects) ASSERT_EQ(table.AllocateId(&object), 1);
  EXPECT_EQ(objects[3].Id(), top);
  EXPECT_EQ(table.Capacity(), 4u);
  EXPECT_EQ(table.AllocateId(nullptr), 0);
  EXPECT_EQ(table.GetItem(top), &objects[3]);
}

TEST_F(IdTableTest, NullObjectConsumesAnId) {
  ASSERT_EQ(table.AllocateId(nullptr), 1);
  ASSERT_EQ(table.AllocateId(&objects[0]), 1);
  EXPECT_EQ(objects[0].Id(), kFirst + 1);
  EXPECT_EQ(table.GetItem(kFirst), nullptr);
  // The consumed id was handed out, so it can be released and reused.
  EXPECT_EQ(table.ReleaseId(kFirst), 1);
  ASSERT_EQ(table.AllocateId(&objects[1]), 1);
  EXPECT_EQ(objects[1].Id(), kFirst);
}

TEST_F(IdTableTest, SecondReleaseIsRefusedSoNoIdGoesOutTwice) {
  AllocateInOrder(10);
  ASSERT_EQ(table.ReleaseId(10003), 1);
  EXPECT_EQ(table.ReleaseId(10003), 0);
  EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{2}));

  CIdBased first;
  CIdBased second;
  ASSERT_EQ(table.AllocateId(&first), 1);
  ASSERT_EQ(table.AllocateId(&second), 1);
  EXPECT_EQ(first.Id(), 10003u);
  EXPECT_EQ(second.Id(), 10011u);

  // Handed out again, the id can be released once more.
  EXPECT_EQ(table.ReleaseId(10003), 1);
}

// A deletion reserves for all its releases first, so that none of them can
// fail once it has begun: the reserved releases must not move the free list
// (a move is an allocation), and the reservation must not change the order
// of reuse, also when handing out has moved the list's front.
TEST_F(IdTableTest, ReservedReleasesMoveNoStorageAndKeepTheOrderOfReuse) {
  AllocateInOrder(300);
  ASSERT_EQ(table.ReleaseId(10010), 1);
  ASSERT_EQ(table.ReleaseId(10020), 1);
  ASSERT_EQ(table.ReleaseId(10030), 1);
  CIdBased reused;
  ASSERT_EQ(table.AllocateId(&reused), 1);
  ASSERT_EQ(reused.Id(), 10010u);

  table.ReserveReleases(150);
  EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{19, 29}));
  const CListNode* front = table.FreeIndexes()->GetFirst();
  std::vector<std::uint64_t> expected{19, 29};
  for (std::uint32_t id = 10101; id < 10251; ++id) {
    ASSERT_EQ(table.ReleaseId(id), 1) << id;
    expected.push_back(id - kFirst);
  }
  EXPECT_EQ(table.FreeIndexes()->GetFirst(), front) << "a reserved release moved the free list";
  EXPECT_EQ(FreeList(table), expected);
  for (std::uint64_t index : expected) {
    CIdBased object;
    ASSERT_EQ(table.AllocateId(&object), 1);
    EXPECT_EQ(object.Id(), kFirst + index);
  }
}

// Room is made for the ids that can still be released, not for more: a
// count far beyond them (a caller's bad guess) must not ask for a huge block.
TEST_F(IdTableTest, ReservingBeyondTheReleasableIdsMakesOnlyTheirRoom) {
  AllocateInOrder(3);
  table.ReserveReleases(std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(table.ReleaseId(10002), 1);
  EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{1}));
  CIdPointers fresh(kFirst, kLast);
  fresh.ReserveReleases(10);
  EXPECT_EQ(fresh.FreeIndexes()->GetFirst(), nullptr);
  EXPECT_EQ(fresh.ReleaseId(kFirst), 0);
}

TEST_F(IdTableTest, ReplaceItemRepointsAHandedOutId) {
  AllocateInOrder(3);
  CIdBased replacement;
  ASSERT_EQ(table.ReplaceItem(10002, &replacement), 1);
  EXPECT_EQ(replacement.Id(), 10002u);
  EXPECT_EQ(table.GetItem(10002), &replacement);

  ASSERT_EQ(table.ReleaseId(10003), 1);
  CIdBased refused;
  EXPECT_EQ(table.ReplaceItem(10003, &refused), 0);
  EXPECT_EQ(table.GetItem(10003), nullptr);
  EXPECT_EQ(refused.Id(), 0u);
}

// A slot emptied by ReplaceItem keeps its id handed out: the id is not
// handed out again until it is released.
TEST_F(IdTableTest, ReplaceItemWithNullEmptiesTheSlotAndKeepsTheIdInUse) {
  AllocateInOrder(2);
  ASSERT_EQ(table.ReplaceItem(10002, nullptr), 1);
  EXPECT_EQ(table.GetItem(10002), nullptr);
  EXPECT_EQ(objects[1].Id(), 10002u);
  EXPECT_EQ(table.IsReleased(10002), 0);
  ASSERT_EQ(table.AllocateId(&objects[2]), 1);
  EXPECT_EQ(objects[2].Id(), 10003u);
  EXPECT_EQ(table.ReleaseId(10002), 1);
}

TEST_F(IdTableTest, DestroyingATableLeavesObjectsAndTheirIds) {
  auto owned = std::make_unique<CIdPointers>(kFirst, kLast);
  ASSERT_EQ(owned->AllocateId(&objects[0]), 1);
  ASSERT_EQ(owned->AllocateId(&objects[1]), 1);
  owned.reset();
  EXPECT_EQ(objects[0].Id(), kFirst);
  EXPECT_EQ(objects[1].Id(), kFirst + 1);
}

// Tables grown over many steps: the area range (400000 ids) leaves room for
// 20 * 4096 ids, handed out in steps of 4096 over six enlargements of the
// array (to 4096, 8192, 16384, ..., 131072 slots).
constexpr std::uint32_t kWideFirst = 100001;
constexpr std::uint32_t kWideLast = 500000;
constexpr std::uint32_t kStep = 4096;

class WideIdTableTest : public ::testing::Test {
 protected:
  WideIdTableTest() : table(kWideFirst, kWideLast), objects(20 * kStep) {}

  void AllocateInOrder(std::uint32_t count) {
    for (std::uint32_t i = table.TopIndex(); i < count; ++i) {
      ASSERT_EQ(table.AllocateId(&objects[i]), 1) << "allocation " << i;
      ASSERT_EQ(objects[i].Id(), kWideFirst + i);
    }
  }

  // Every slot handed out holds its object, except the released ones.
  void ExpectEverySlot(const CIdPointers& t, const std::vector<std::uint32_t>& released) const {
    for (std::uint32_t i = 0; i < t.TopIndex(); ++i) {
      const bool isReleased =
          std::find(released.begin(), released.end(), kWideFirst + i) != released.end();
      ASSERT_EQ(t.GetItem(kWideFirst + i), isReleased ? nullptr : &objects[i]) << "index " << i;
      ASSERT_EQ(t.IsReleased(kWideFirst + i), isReleased ? 1 : 0) << "index " << i;
    }
  }

  CIdPointers table;
  std::vector<CIdBased> objects;
};

// Released ids of different growth steps come back in the order they were
// released, before any id above the high-water mark, and the marks refuse a
// second release wherever the slot lies.
TEST_F(WideIdTableTest, ReleasedIdsOfDifferentStepsComeBackInReleaseOrder) {
  AllocateInOrder(17 * kStep + 5);
  ASSERT_EQ(table.Capacity(), 18 * kStep);
  const std::uint32_t released[] = {kWideFirst + 9000, kWideFirst + 3, kWideFirst + 17 * kStep + 4,
                                    kWideFirst + kStep, kWideFirst + 16 * kStep - 1};
  for (std::uint32_t id : released) ASSERT_EQ(table.ReleaseId(id), 1) << id;
  for (std::uint32_t id : released) EXPECT_EQ(table.ReleaseId(id), 0) << id;
  EXPECT_EQ(FreeList(table),
            (std::vector<std::uint64_t>{9000, 3, 17 * kStep + 4, kStep, 16 * kStep - 1}));
  ExpectEverySlot(table, {std::begin(released), std::end(released)});

  for (std::uint32_t id : released) {
    CIdBased object;
    ASSERT_EQ(table.AllocateId(&object), 1);
    EXPECT_EQ(object.Id(), id);
    EXPECT_EQ(table.GetItem(id), &object);
    EXPECT_EQ(table.IsReleased(id), 0);
    ASSERT_EQ(table.ReplaceItem(id, &objects[id - kWideFirst]), 1);
  }
  CIdBased fresh;
  ASSERT_EQ(table.AllocateId(&fresh), 1);
  EXPECT_EQ(fresh.Id(), kWideFirst + 17 * kStep + 5);
}

// The range's last step is cut to the range's size (40000 ids: from 32768
// slots to 40000); its ids are released, refused twice and reused like any
// other.
TEST_F(IdTableTest, IdsOfTheCutLastStepAreReleasedAndReused) {
  AllocateInOrder(kRangeSize);
  const std::uint32_t lastStepFirst = kFirst + 32768;
  for (std::uint32_t id : {kLast, lastStepFirst, kLast - 64}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(table.ReleaseId(id), 1);
    EXPECT_EQ(table.ReleaseId(id), 0);
    EXPECT_EQ(table.GetItem(id), nullptr);
    EXPECT_EQ(table.IsReleased(id), 1);
  }
  EXPECT_EQ(table.GetItem(kLast - 1), &objects[kRangeSize - 2]);
  EXPECT_EQ(table.GetItem(lastStepFirst - 1), &objects[lastStepFirst - 1 - kFirst]);

  for (std::uint32_t id : {kLast, lastStepFirst, kLast - 64}) {
    CIdBased object;
    ASSERT_EQ(table.AllocateId(&object), 1);
    EXPECT_EQ(object.Id(), id);
    EXPECT_EQ(table.IsReleased(id), 0);
  }
  EXPECT_EQ(table.AllocateId(nullptr), 0);
  EXPECT_EQ(table.Capacity(), kRangeSize);
}

// A copy of a full table of 16 * 4096 slots, with released ids in both halves,
// has every slot, mark and free list entry of the original, and each grows
// on its own afterwards.
TEST_F(WideIdTableTest, CopyOfAGrownTableIsDeepAndGrowsOnItsOwn) {
  AllocateInOrder(16 * kStep);
  ASSERT_EQ(table.Capacity(), 16 * kStep);
  const std::vector<std::uint32_t> released = {kWideFirst + 5, kWideFirst + 8 * kStep + 1,
                                               kWideFirst + 16 * kStep - 1};
  for (std::uint32_t id : released) ASSERT_EQ(table.ReleaseId(id), 1);

  CIdPointers copy(table);
  CIdPointers assigned(5, 9);
  assigned = table;
  for (CIdPointers* t : {&copy, &assigned}) {
    EXPECT_EQ(t->Capacity(), table.Capacity());
    EXPECT_EQ(t->TopIndex(), table.TopIndex());
    EXPECT_EQ(FreeList(*t), FreeList(table));
    ExpectEverySlot(*t, released);
  }

  // The copy takes its released ids, then a step of its own; the original
  // keeps its own slots, marks and free list.
  std::vector<CIdBased> more(4);
  for (CIdBased& object : more) ASSERT_EQ(copy.AllocateId(&object), 1);
  EXPECT_EQ(more[3].Id(), kWideFirst + 16 * kStep);
  EXPECT_EQ(copy.Capacity(), 17 * kStep);
  EXPECT_EQ(copy.ReleaseId(kWideFirst + 7), 1);
  EXPECT_EQ(table.Capacity(), 16 * kStep);
  EXPECT_EQ(table.GetItem(kWideFirst + 7), &objects[7]);
  EXPECT_EQ(FreeList(table), FreeList(assigned));
  ExpectEverySlot(table, released);
}

// Each copy must match the original, then evolve on its own.
class IdTableCopyTest : public IdTableTest {
 protected:
  void SetUp() override {
    AllocateInOrder(5000);  // seven growth steps
    ASSERT_EQ(table.ReleaseId(10004), 1);
    ASSERT_EQ(table.ReleaseId(10002), 1);
  }

  void ExpectSameAsOriginal(CIdPointers& copy) {
    EXPECT_EQ(copy.FirstId(), kFirst);
    EXPECT_EQ(copy.LastId(), kLast);
    EXPECT_EQ(copy.Capacity(), table.Capacity());
    EXPECT_EQ(copy.TopIndex(), table.TopIndex());
    EXPECT_EQ(FreeList(copy), FreeList(table));
    EXPECT_EQ(copy.GetItem(10001), &objects[0]);
    EXPECT_EQ(copy.GetItem(15000), &objects[4999]);
    EXPECT_EQ(copy.IsReleased(10002), 1);
    EXPECT_EQ(copy.ReleaseId(10002), 0);
  }

  // Changing `copy` must leave the original as it was.
  void ExpectIndependent(CIdPointers& copy) {
    CIdBased inCopy;
    ASSERT_EQ(copy.AllocateId(&inCopy), 1);
    EXPECT_EQ(inCopy.Id(), 10004u);
    ASSERT_EQ(copy.ReleaseId(10001), 1);
    EXPECT_EQ(table.GetItem(10001), &objects[0]);
    EXPECT_EQ(table.GetItem(10004), nullptr);
    EXPECT_EQ(FreeList(table), (std::vector<std::uint64_t>{3, 1}));

    CIdBased inOriginal;
    ASSERT_EQ(table.AllocateId(&inOriginal), 1);
    EXPECT_EQ(inOriginal.Id(), 10004u);
    EXPECT_EQ(copy.GetItem(10004), &inCopy);
  }
};

TEST_F(IdTableCopyTest, CopyConstructionCopiesSlotsFreeListAndNextId) {
  CIdPointers copy(table);
  ExpectSameAsOriginal(copy);
  ExpectIndependent(copy);
}

TEST_F(IdTableCopyTest, AssignmentReplacesEverythingOfTheTarget) {
  CIdPointers copy(5, 9);
  ASSERT_EQ(copy.AllocateId(nullptr), 1);
  copy = table;
  ExpectSameAsOriginal(copy);
  ExpectIndependent(copy);
}

TEST_F(IdTableCopyTest, SelfAssignmentChangesNothing) {
  const std::vector<std::uint64_t> freeBefore = FreeList(table);
  CIdPointers& self = table;
  table = self;
  EXPECT_EQ(FreeList(table), freeBefore);
  EXPECT_EQ(table.TopIndex(), 5000u);
  EXPECT_EQ(table.GetItem(15000), &objects[4999]);
}

TEST(IdTableCopy, CopyOfAFreshTableStartsAtTheFirstId) {
  CIdPointers original(kFirst, kLast);
  CIdPointers copy(original);
  CIdBased object;
  ASSERT_EQ(copy.AllocateId(&object), 1);
  EXPECT_EQ(object.Id(), kFirst);
  EXPECT_EQ(original.TopIndex(), 0u);
}

// The tree finds a node by id in the tables' slots themselves, comparing the
// id's offset with each table's capacity: for every kind, an id handed out
// finds its node, and an id handed out and released, one within the slots
// but never handed out, the first beyond the slots, the range's last and the
// id just below the range find nothing.
TEST(GetNodeOnTheSlots, EveryKindFindsOnlyItsHandedOutIdsInUse) {
  CQORObjTree tree;
  tree.AddSource("S", nullptr, QOR_ORIGIN_SIMULATOR);
  const unsigned long released = tree.AddSource("R", nullptr, QOR_ORIGIN_SIMULATOR);
  tree.AddArea("S", "A", nullptr, QOR_ORIGIN_USER);
  tree.AddSimModel("S", "A", "m", nullptr, nullptr);
  tree.AddTaComp("S", "A", "c", nullptr, nullptr);
  tree.AddProcessStream("S", "p", nullptr);
  tree.AddPremapStream("S", "pm", nullptr);
  tree.AddUtilityStream("S", "u", nullptr);
  tree.AddUserStream("S", "us", nullptr);
  ASSERT_EQ(tree.DeleteSource(tree.GetNode(released)), 1);

  const struct {
    unsigned long first;
    unsigned long last;
    QOR_OBJ_NODE_TYPE kind;
  } ranges[] = {{QOR_FIRST_SOURCE_ID, QOR_LAST_SOURCE_ID, QOR_NODE_SOURCE},
                {QOR_FIRST_AREA_ID, QOR_LAST_AREA_ID, QOR_NODE_AREA},
                {QOR_FIRST_SIM_MODEL_ID, QOR_LAST_SIM_MODEL_ID, QOR_NODE_SIM_MODEL},
                {QOR_FIRST_TACOMP_ID, QOR_LAST_TACOMP_ID, QOR_NODE_TAVRIN_COMP},
                {QOR_FIRST_PROCESS_STREAM_ID, QOR_LAST_PROCESS_STREAM_ID, QOR_NODE_PROCESS_STREAM},
                {QOR_FIRST_PREMAP_STREAM_ID, QOR_LAST_PREMAP_STREAM_ID, QOR_NODE_PREMAP_STREAM},
                {QOR_FIRST_UTILITY_STREAM_ID, QOR_LAST_UTILITY_STREAM_ID, QOR_NODE_UTILITY_STREAM},
                {QOR_FIRST_USER_STREAM_ID, QOR_LAST_USER_STREAM_ID, QOR_NODE_USER_STREAM}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.first);
    const CQORObjTreeNode* node = tree.GetNode(range.first);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NodeType(), range.kind);
    EXPECT_EQ(node->Id(), range.first);
    // The first table's array has 64 slots: the last of them is in room,
    // the next beyond it.
    for (unsigned long id :
         {range.first + 2, range.first + 63, range.first + 64, range.last, range.first - 1}) {
      EXPECT_EQ(tree.GetNode(id), nullptr) << id;
    }
  }
  EXPECT_EQ(tree.GetNode(released), nullptr);
  EXPECT_EQ(tree.GetNode(0), nullptr);
}

}  // namespace
