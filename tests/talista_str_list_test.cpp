#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talista/str_list.h"
#include "talista/ta_string.h"

namespace {

using Texts = std::vector<std::string>;

Texts Walk(const CStrList& list) {
  Texts texts;
  for (const CDLLNode* at = list.GetFirst(); at != nullptr; at = list.GetNext(at)) {
    texts.emplace_back(CStrList::Text(at));
  }
  return texts;
}

void Add(CStrList& list, const Texts& texts) {
  for (const std::string& text : texts) ASSERT_EQ(list.AddText(text.c_str()), 1);
}

std::string Join(const CStrList& list, const char* separator) {
  CtaString out("stale");
  EXPECT_EQ(list.GetTextList(out, separator), 1);
  return out.Text();
}

struct SplitCase {
  const char* text;
  char separator;
  int result;
  Texts pieces;
};

TEST(StrListTest, AddTextListSplitsAtTheSeparatorAndDropsEmptyPieces) {
  const SplitCase cases[] = {
      {"a\nbb\nc", '\n', 1, {"a", "bb", "c"}},
      {"one line", '\n', 1, {"one line"}},
      {"a\n", '\n', 1, {"a"}},
      {"\n\na\n\n\nb\n", '\n', 1, {"a", "b"}},
      {"x,y\nz", ',', 1, {"x", "y\nz"}},
      {"a\nb", '\0', 1, {"a\nb"}},
      {"\n\n\n", '\n', 0, {}},
      {"", '\n', 0, {}},
      {nullptr, '\n', 0, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    CStrList list;
    EXPECT_EQ(list.AddTextList(c.text, c.separator), c.result);
    EXPECT_EQ(Walk(list), c.pieces);
    EXPECT_EQ(list.GetLength(), c.pieces.size());
  }
}

TEST(StrListTest, AddTextListAppendsAfterTheTextsHeld) {
  CStrList list;
  Add(list, {"first"});
  list.AddTextList("second\nthird", '\n');
  list.AddTextList("fourth", '\n');
  EXPECT_EQ(Walk(list), (Texts{"first", "second", "third", "fourth"}));
}

TEST(StrListTest, AddTextKeepsTheTextWholeAndRefusesEmptyText) {
  CStrList list;
  EXPECT_EQ(list.AddText("a\nb"), 1);
  EXPECT_EQ(list.AddText(""), 0);
  EXPECT_EQ(list.AddText(nullptr), 0);
  EXPECT_EQ(Walk(list), (Texts{"a\nb"}));
}

TEST(StrListTest, GetTextListJoinsWithTheSeparatorAndReplacesOut) {
  CStrList list;
  EXPECT_EQ(Join(list, "\n"), "");
  Add(list, {"a", "bb", "a"});
  EXPECT_EQ(Join(list, "\n"), "a\nbb\na");
  EXPECT_EQ(Join(list, ", "), "a, bb, a");
  EXPECT_EQ(Join(list, nullptr), "abba");
}

TEST(StrListTest, JoiningWithLineFeedsThenSplittingGivesBackTheSameList) {
  CStrList list;
  list.AddTextList("\nalpha\n\nbeta gamma\nalpha\n", '\n');
  Add(list, {"delta", "x"});
  CtaString joined;
  list.GetTextList(joined, "\n");
  CStrList again;
  again.AddTextList(joined.Text(), '\n');
  EXPECT_EQ(Walk(again), Walk(list));
  EXPECT_EQ(Walk(again), (Texts{"alpha", "beta gamma", "alpha", "delta", "x"}));
}

TEST(StrListTest, DeleteRemovesOnlyTheFirstByteEqualText) {
  CStrList list;
  Add(list, {"a", "b", "A", "a", "ab", "a"});
  EXPECT_EQ(list.Delete("a"), 1);
  EXPECT_EQ(Walk(list), (Texts{"b", "A", "a", "ab", "a"}));
  EXPECT_EQ(list.Delete("a"), 1);
  EXPECT_EQ(Walk(list), (Texts{"b", "A", "ab", "a"}));

  for (const char* miss : {"x", "", "a ", "B"}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(list.Delete(miss), 0);
  }
  EXPECT_EQ(list.Delete(nullptr), 0);
  EXPECT_EQ(Walk(list), (Texts{"b", "A", "ab", "a"}));
}

// Equal texts are told apart by their neighbours: after deleting the first
// "x" and appending another, the next delete must take the older one.
TEST(StrListTest, DeleteTakesEqualTextsInListOrderAcrossAppends) {
  CStrList list;
  Add(list, {"x", "a", "x", "b"});
  list.Delete("x");
  Add(list, {"x"});
  EXPECT_EQ(Walk(list), (Texts{"a", "x", "b", "x"}));
  list.Delete("x");
  EXPECT_EQ(Walk(list), (Texts{"a", "b", "x"}));
  list.Delete("x");
  EXPECT_EQ(Walk(list), (Texts{"a", "b"}));
  EXPECT_EQ(list.Delete("x"), 0);
  Add(list, {"x"});
  EXPECT_EQ(list.Delete("x"), 1);
  EXPECT_EQ(Walk(list), (Texts{"a", "b"}));
}

TEST(StrListTest, DeleteEmptiesALongListOfEqualTexts) {
  constexpr int kCount = 5000;
  CStrList list;
  for (int i = 0; i < kCount; ++i) {
    Add(list, {"same", std::to_string(i)});
  }
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(list.Delete("same"), 1);
  EXPECT_EQ(list.Delete("same"), 0);
  const Texts rest = Walk(list);
  ASSERT_EQ(rest.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(rest[i], std::to_string(i));
}

TEST(StrListTest, DeleteAcceptsATextHeldByTheListItself) {
  CStrList list;
  Add(list, {"a", "b", "a"});
  EXPECT_EQ(list.Delete(CStrList::Text(list.GetFirst())), 1);
  EXPECT_EQ(Walk(list), (Texts{"b", "a"}));
}

TEST(StrListTest, RemoveAllEmptiesTheListAndItsIndex) {
  CStrList list;
  Add(list, {"a", "b", "a"});
  list.RemoveAll();
  EXPECT_NE(list.IsEmpty(), 0);
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.Delete("a"), 0);
  Add(list, {"b", "a"});
  EXPECT_EQ(list.Delete("a"), 1);
  EXPECT_EQ(Walk(list), (Texts{"b"}));
}

TEST(StrListTest, CopiesAreDeepAndKeepTheirOwnIndex) {
  CStrList original;
  Add(original, {"a", "b", "a"});
  CStrList copy(original);
  EXPECT_EQ(Walk(copy), Walk(original));
  EXPECT_EQ(copy.Delete("a"), 1);
  EXPECT_EQ(Walk(copy), (Texts{"b", "a"}));
  EXPECT_EQ(Walk(original), (Texts{"a", "b", "a"}));

  CStrList assigned;
  Add(assigned, {"old", "a"});
  assigned = original;
  EXPECT_EQ(Walk(assigned), (Texts{"a", "b", "a"}));
  EXPECT_EQ(assigned.Delete("old"), 0);
  assigned = *&assigned;
  EXPECT_EQ(Walk(assigned), (Texts{"a", "b", "a"}));
  assigned = CStrList();
  EXPECT_NE(assigned.IsEmpty(), 0);
  EXPECT_EQ(assigned.Delete("a"), 0);
}

TEST(StrListTest, ListsAreDeletedThroughTheBase) {
  CDLList* list = new CStrList;
  static_cast<CStrList*>(list)->AddTextList("a\nb", '\n');
  EXPECT_EQ(list->GetLength(), 2u);
  delete list;  // must destroy the texts (checked by the leak checker)
}

TEST(StrListTest, NullPositionsGiveNoText) {
  CStrList list;
  EXPECT_EQ(CStrList::Text(nullptr), nullptr);
  EXPECT_EQ(list.GetNext(nullptr), nullptr);
}

}  // namespace
