#include <gtest/gtest.h>

#include <new>

#include <limits>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "talista/id_list.h"

namespace {

using Values = std::vector<std::uint64_t>;

// The values in walking order (GetFirst/GetNext/Inspect).
Values Walk(const CIdList& list) {
  Values values;
  for (CListNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    values.push_back(list.Inspect(at));
  }
  return values;
}

// The values in index order (GetAt), which must agree with the walk.
Values ByIndex(const CIdList& list) {
  Values values;
  std::uint64_t value = 0;
  // Stops at the first index GetAt refuses, without asking GetLength, so a wrong length shows up
  // separately in ExpectHolds.
  for (std::uint32_t index = 0; list.GetAt(index, &value) != nullptr; ++index) {
    values.push_back(value);
  }
  return values;
}

// Both ends are included. With from above to it adds nothing: Fill(list, 1, 0) leaves the list
// empty, which the size 0 case of the self-append test needs.
void Fill(CIdList& list, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t value = from; value <= to; ++value) list.AddId(value);
}

void ExpectHolds(const CIdList& list, const Values& expected) {
  EXPECT_EQ(Walk(list), expected);
  EXPECT_EQ(ByIndex(list), expected);
  EXPECT_EQ(list.GetLength(), expected.size());
  EXPECT_EQ(list.IsEmpty() != 0, expected.empty());
}

Values Range(std::uint64_t from, std::uint64_t to) {
  Values values;
  for (std::uint64_t value = from; value <= to; ++value) values.push_back(value);
  return values;
}

TEST(IdListTest, AddIdAppendsInOrderAcrossGrowth) {
  CIdList list;
  ExpectHolds(list, {});
  EXPECT_EQ(list.GetFirst(), nullptr);
  Fill(list, 1, 1000);
  ExpectHolds(list, Range(1, 1000));
}

// After Reserve(k) the next k additions must not move the elements: a
// position taken before them still reads its element.
TEST(IdListTest, ReserveMakesRoomWithoutChangingTheElements) {
  CIdList list;
  for (std::uint64_t value = 1; value <= 40; ++value) list.AddId(value, 0);
  for (int i = 0; i < 30; ++i) list.RemoveAt(0);  // front moved past half
  list.Reserve(500);
  EXPECT_EQ(Walk(list), (Values{31, 32, 33, 34, 35, 36, 37, 38, 39, 40}));
  CListNode* first = list.GetFirst();
  // Adds exactly the 500 values reserved, 41 to 540, to the ten still held, which gives the length
  // of 510 below.
  for (std::uint64_t value = 41; value < 541; ++value) list.AddId(value, 0);
  EXPECT_EQ(list.GetFirst(), first);
  EXPECT_EQ(list.Inspect(first), 31u);
  EXPECT_EQ(list.GetLength(), 510u);
  EXPECT_EQ(Walk(list), ByIndex(list));
  list.Reserve(0);
  EXPECT_EQ(list.GetLength(), 510u);
}

TEST(IdListTest, GetAtWritesOnlyThroughGivenPointersAndOnlyForExistingElements) {
  CIdList list;
  list.AddId(7, 70);
  // Start values that differ from the 7 and 70 stored, so an output left unwritten is noticed.
  std::uint64_t value = 1;
  std::uint64_t data = 2;
  EXPECT_NE(list.GetAt(0, &value, &data), nullptr);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(data, 70u);
  EXPECT_NE(list.GetAt(0, nullptr, nullptr), nullptr);

  value = 1;
  data = 2;
  EXPECT_EQ(list.GetAt(1, &value, &data), nullptr);
  // The largest index catches a bounds check that adds to the index in 32 bits and wraps round to
  // a small number.
  EXPECT_EQ(list.GetAt(UINT32_MAX, &value, &data), nullptr);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(data, 2u);
}

struct RemoveCase {
  const char* name;
  std::uint32_t index;
  int result;
  Values after;
};

TEST(IdListTest, RemoveAtTakesOutExactlyTheIndexedElement) {
  // The list holds 1 to 6, so index i holds i + 1: removing index 4 takes out the 5. Index 6
  // equals the length and is the first one refused.
  const RemoveCase cases[] = {
      {"first", 0, 1, {2, 3, 4, 5, 6}},
      {"last", 5, 1, {1, 2, 3, 4, 5}},
      {"front half", 1, 1, {1, 3, 4, 5, 6}},
      {"back half", 4, 1, {1, 2, 3, 4, 6}},
      {"past the end", 6, 0, {1, 2, 3, 4, 5, 6}},
      {"far past the end", UINT32_MAX, 0, {1, 2, 3, 4, 5, 6}},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    CIdList list;
    Fill(list, 1, 6);
    EXPECT_EQ(list.RemoveAt(c.index), c.result);
    ExpectHolds(list, c.after);
  }
}

TEST(IdListTest, RemovingTheOnlyElementEmptiesTheListAndItStaysUsable) {
  CIdList list;
  list.AddId(5);
  EXPECT_EQ(list.RemoveAt(0), 1);
  ExpectHolds(list, {});
  EXPECT_EQ(list.RemoveAt(0), 0);
  list.AddId(6);
  ExpectHolds(list, {6});
}

// Front removals move the list's start; appends then reuse or grow the
// storage. A queue-like run checked against a model catches lost or
// duplicated elements in either step.
TEST(IdListTest, MixedOperationsMatchAModelList) {
  CIdList list;
  std::deque<std::uint64_t> model;
  // The fixed seed repeats the same run each time, so a failure can be reproduced.
  std::mt19937 random(12345);
  std::uint64_t next = 1;
  for (int step = 0; step < 20000; ++step) {
    // Of ten picks, five append, three remove the front, one removes at a random index and one
    // removes the last. Appends and removals balance, so the length wanders instead of growing
    // steadily. The model.empty() tests also keep the modulo and size() - 1 from working on a size
    // of zero.
    const unsigned pick = random() % 10;
    if (pick < 5) {
      list.AddId(next);
      model.push_back(next++);
    } else if (pick < 8) {
      EXPECT_EQ(list.RemoveAt(0), model.empty() ? 0 : 1);
      if (!model.empty()) model.pop_front();
    } else if (pick < 9 && !model.empty()) {
      const auto index = static_cast<std::uint32_t>(random() % model.size());
      EXPECT_EQ(list.RemoveAt(index), 1);
      model.erase(model.begin() + index);
    } else if (!model.empty()) {
      EXPECT_EQ(list.RemoveAt(static_cast<std::uint32_t>(model.size() - 1)), 1);
      model.pop_back();
    }
    // Comparing everything costs a full walk, so it is done only every 997 steps; return values
    // are checked at each removal.
    if (step % 997 == 0) ExpectHolds(list, Values(model.begin(), model.end()));
  }
  ExpectHolds(list, Values(model.begin(), model.end()));
}

TEST(IdListTest, AddIdListAppendsTheOtherInOrderAndLeavesItAsItWas) {
  CIdList list;
  Fill(list, 1, 3);
  CIdList other;
  Fill(other, 10, 40);
  list.AddIdList(&other);
  Values expected = Range(1, 3);
  const Values tail = Range(10, 40);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ExpectHolds(list, expected);
  ExpectHolds(other, tail);

  list.AddIdList(nullptr);
  ExpectHolds(list, expected);
}

// Sizes around the first allocation, and a list whose front has moved, so
// that appending to itself both grows and does not grow the storage.
TEST(IdListTest, AddIdListOfItselfAppendsThePreviousElementsOnce) {
  for (std::uint64_t size : {0, 1, 2, 8, 15, 16, 17, 32, 1000}) {
    for (std::uint32_t removedFront : {0, 1, 5}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", removed front " << removedFront);
      CIdList list;
      // Overfills by the number to be removed, so exactly size elements remain: size 2 with 5
      // removed fills 1 to 7, keeps 6 and 7, and expects 6, 7, 6, 7.
      Fill(list, 1, size + removedFront);
      for (std::uint32_t i = 0; i < removedFront; ++i) list.RemoveAt(0);
      const Values before = Walk(list);
      list.AddIdList(&list);
      Values expected = before;
      expected.insert(expected.end(), before.begin(), before.end());
      ExpectHolds(list, expected);
    }
  }
}

TEST(IdListTest, ForeignAndNullPositionsEndTheWalkAndReadAsZero) {
  CIdList list;
  Fill(list, 1, 4);
  CIdList other;
  Fill(other, 1, 4);
  CListNode outside{99, 0};

  EXPECT_EQ(list.GetNext(nullptr), nullptr);
  EXPECT_EQ(list.Inspect(nullptr), 0u);
  // Both lists hold equal values, so only the node's address can show that it belongs elsewhere.
  EXPECT_EQ(list.GetNext(other.GetFirst()), nullptr);
  EXPECT_EQ(list.GetNext(&outside), nullptr);
  EXPECT_EQ(list.Inspect(&outside), 0u);

  CListNode* last = list.GetAt(3, nullptr);
  // Without this stop a null would let the next check pass for the wrong reason, since
  // GetNext(nullptr) is null too.
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(list.GetNext(last), nullptr);
  // A position before the current front (removed there) is no longer one.
  CListNode* first = list.GetFirst();
  list.RemoveAt(0);
  EXPECT_EQ(list.GetNext(first), nullptr);
  EXPECT_EQ(list.Inspect(first), 0u);

  CIdList empty;
  EXPECT_EQ(empty.GetNext(&outside), nullptr);
}

TEST(IdListTest, CopiesAreDeepAndIndependent) {
  CIdList original;
  Fill(original, 1, 20);
  original.RemoveAt(0);  // a copy must start at the original's front
  const Values held = Range(2, 20);

  CIdList copy(original);
  ExpectHolds(copy, held);
  copy.AddId(100);
  original.RemoveAt(0);
  EXPECT_EQ(Walk(copy).back(), 100u);
  ExpectHolds(original, Range(3, 20));

  CIdList assigned;
  Fill(assigned, 50, 60);
  assigned = copy;
  EXPECT_EQ(Walk(assigned), Walk(copy));
  assigned = *&assigned;
  EXPECT_EQ(Walk(assigned), Walk(copy));

  assigned = CIdList();
  ExpectHolds(assigned, {});
  // A copy of an empty list is empty, and grows on its own.
  const CIdList none;
  CIdList grown(none);
  ExpectHolds(grown, {});
  grown.AddId(7);
  ExpectHolds(grown, {7});
  ExpectHolds(none, {});
}

TEST(IdListTest, RemoveAllEmptiesAndTheListStaysUsable) {
  CIdList list;
  Fill(list, 1, 100);
  list.RemoveAll();
  ExpectHolds(list, {});
  Fill(list, 1, 3);
  ExpectHolds(list, {1, 2, 3});
}

}  // namespace

// Room for more elements than any memory holds is refused before anything is
// asked of the heap, and the list stays as it was.
TEST(IdListTest, ReservingMoreThanMemoryCanHoldThrowsAndChangesNothing) {
  CIdList list;
  list.AddId(7);
  for (std::uint64_t extra : {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 62}) {
    EXPECT_THROW(list.Reserve(extra), std::bad_alloc);
    EXPECT_EQ(list.GetLength(), 1u);
    std::uint64_t value = 0;
    ASSERT_NE(list.GetAt(0, &value), nullptr);
    EXPECT_EQ(value, 7u);
  }
}
