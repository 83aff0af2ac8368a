#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "str_list_texts.h"
#include "talista/str_list.h"
#include "talista/ta_string.h"

namespace {

using str_list_texts::Numbered;
using str_list_texts::Texts;
using str_list_texts::Walk;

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

TEST(StrListTest, AddTextOfALengthFilesExactlyThoseBytes) {
  CStrList list;
  const char line[] = "P-100\nP-1";
  EXPECT_EQ(list.AddText(line, 5), 1);  // "P-100", not the whole line
  EXPECT_EQ(list.AddText(line + 6, 3), 1);
  EXPECT_EQ(list.AddText(line, 0), 0);
  EXPECT_EQ(list.AddText(nullptr, 3), 0);
  EXPECT_EQ(list.AddText("P-1\0x", 5), 0);  // a NUL would cut the text short
  EXPECT_EQ(Walk(list), (Texts{"P-100", "P-1"}));
  // Filed as the terminated form files it: found, measured and taken alike.
  EXPECT_EQ(CStrList::Length(list.GetFirst()), 5u);
  EXPECT_EQ(list.AddText("P-100"), 1);
  EXPECT_EQ(list.Delete("P-100"), 1);
  EXPECT_EQ(Walk(list), (Texts{"P-1", "P-100"}));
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

// A text Delete took and InsertTaken put back stands where it stood, first
// of its equal texts again: taking the texts in turn and putting them back
// last first gives the list back, and the next Delete takes the same text.
TEST(StrListTest, InsertTakenPutsDeletedTextsBackWhereTheyStood) {
  const Texts all{"x", "a", "x", "b", "a", "x", "c"};
  for (const Texts& taking : {Texts{"x"}, Texts{"x", "x", "a"}, Texts{"c", "x"}, all}) {
    CStrList list;
    Add(list, all);
    std::vector<std::size_t> positions;
    for (const std::string& text : taking) {
      std::size_t position = 0;
      ASSERT_TRUE(list.PositionOf(text.data(), text.size(), position));
      positions.push_back(position);
      ASSERT_EQ(list.Delete(text.c_str()), 1);
    }
    for (std::size_t i = taking.size(); i-- > 0;) {
      list.InsertTaken(positions[i], taking[i].data(), taking[i].size());
    }
    EXPECT_EQ(Walk(list), all);
    // The ring order is list order again: each Delete takes the first.
    list.Delete("x");
    list.Delete("a");
    EXPECT_EQ(Walk(list), (Texts{"x", "b", "a", "x", "c"}));
  }
  // A position with no text at it or after it puts the text last.
  for (const std::size_t position : {std::size_t{2}, std::size_t{5}}) {
    CStrList list;
    Add(list, {"a", "b"});
    list.InsertTaken(position, "c", 1);
    EXPECT_EQ(Walk(list), (Texts{"a", "b", "c"})) << position;
  }
  CStrList list;
  std::size_t position = 0;
  EXPECT_FALSE(list.PositionOf("x", 1, position));
}

// The form with a length reads exactly that many bytes: a piece of a longer
// text is taken as it is, and a piece that holds a NUL is no text of the list.
TEST(StrListTest, DeleteOfALengthMatchesExactlyThoseBytes) {
  CStrList list;
  Add(list, {"P-100", "P-1", "P-100"});
  const char line[] = "P-100\nP-1";
  EXPECT_EQ(list.Delete(line, 5), 1);  // "P-100", not the whole line
  EXPECT_EQ(list.Delete(line + 6, 3), 1);
  EXPECT_EQ(list.Delete("P-1\0", 4), 0);
  EXPECT_EQ(list.Delete(line, 0), 0);
  EXPECT_EQ(list.Delete(nullptr, 3), 0);
  EXPECT_EQ(Walk(list), (Texts{"P-100"}));
}

// Room made ahead (index, chunk bytes, blocks for long pieces, each of its
// own size) changes no text; the texts appended afterwards, into that room
// or past it, read back whole and are deleted as any others. Under the
// sanitizers a block too short for its text would show.
TEST(StrListTest, RoomMadeAheadChangesNoTextAndHoldsWhatComesAfter) {
  const std::string shortText(300, 's');
  const std::string longText(500, 'l');
  CStrList list;
  list.AddText("first");
  list.ReserveTextList(shortText.c_str(), '\n');
  list.ReserveTextList((longText + "\n\nx\n").c_str(), '\n');
  list.ReserveTextList(nullptr, '\n');
  list.ReserveTextList("\n\n", '\n');
  EXPECT_EQ(Walk(list), Texts{"first"});
  // The short piece takes the block made for the long one; the long one
  // passes over the short block and gets one of its own.
  ASSERT_EQ(list.AddText(shortText.c_str()), 1);
  ASSERT_EQ(list.AddTextList((longText + "\n\nx\n").c_str(), '\n'), 1);
  EXPECT_EQ(Walk(list), (Texts{"first", shortText, longText, "x"}));
  list.ReleaseRoom();  // a list with texts keeps its room
  EXPECT_EQ(list.Delete(longText.c_str()), 1);
  EXPECT_EQ(list.Delete(shortText.c_str()), 1);
  EXPECT_EQ(Walk(list), (Texts{"first", "x"}));
  list.RemoveAll();
  list.ReserveTextList(longText.c_str(), '\n');
  list.ReleaseRoom();
  EXPECT_TRUE(Walk(list).empty());
  ASSERT_EQ(list.AddText(longText.c_str()), 1);
  EXPECT_EQ(Walk(list), Texts{longText});
  // A length no text can have matches nothing, without reading past "x".
  if (sizeof(std::size_t) >= 8) {
    EXPECT_EQ(list.Delete("x", static_cast<std::size_t>(std::uint64_t{1} << 33)), 0);
  }
  EXPECT_EQ(CStrList::Length(nullptr), 0U);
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

TEST(StrListTest, AddListAppendsACopyOfEveryTextInOrder) {
  CStrList from;
  Add(from, {"a", "b", "a"});
  CStrList to;
  EXPECT_EQ(to.AddList(CStrList()), 0);
  EXPECT_NE(to.IsEmpty(), 0);
  Add(to, {"b", "c"});
  EXPECT_EQ(to.AddList(from), 1);
  EXPECT_EQ(Walk(to), (Texts{"b", "c", "a", "b", "a"}));
  // The copies are indexed with the texts held before: equal texts still go
  // in list order, and the source keeps its own.
  EXPECT_EQ(to.Delete("b"), 1);
  EXPECT_EQ(to.Delete("a"), 1);
  EXPECT_EQ(Walk(to), (Texts{"c", "b", "a"}));
  EXPECT_EQ(Walk(from), (Texts{"a", "b", "a"}));
  EXPECT_EQ(to.AddList(CStrList()), 0);
  EXPECT_EQ(Walk(to), (Texts{"c", "b", "a"}));
}

TEST(StrListTest, AddListOfTheListItselfDoublesItOnce) {
  CStrList list;
  Add(list, {"x", "y"});
  EXPECT_EQ(list.AddList(list), 1);
  EXPECT_EQ(Walk(list), (Texts{"x", "y", "x", "y"}));
  EXPECT_EQ(list.Delete("y"), 1);
  EXPECT_EQ(Walk(list), (Texts{"x", "x", "y"}));
}

// Appending many distinct texts grows the index past several doublings; every
// text must stay findable as itself afterwards.
TEST(StrListTest, AddListOfManyTextsKeepsEachFindable) {
  CStrList from;
  for (int i = 0; i < 300; ++i) from.AddText(("t" + std::to_string(i)).c_str());
  CStrList to;
  to.AddText("t7");
  EXPECT_EQ(to.AddList(from), 1);
  EXPECT_EQ(to.GetLength(), 301u);
  EXPECT_EQ(to.Delete("t7"), 1);
  EXPECT_EQ(CStrList::Text(to.GetFirst()), std::string("t0"));
  for (int i = 299; i >= 0; --i) ASSERT_EQ(to.Delete(("t" + std::to_string(i)).c_str()), 1) << i;
  EXPECT_NE(to.IsEmpty(), 0);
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

// ---- The index of equal texts ----------------------------------------------

// The list's texts and the texts a test expects, in order; on a difference,
// the first position where they part.
::testing::AssertionResult Holds(const CStrList& list, const Texts& expected) {
  std::size_t at = 0;
  for (const CDLLNode* node = list.GetFirst(); node != nullptr; node = list.GetNext(node), ++at) {
    if (at == expected.size()) {
      return ::testing::AssertionFailure()
             << "extra text \"" << CStrList::Text(node) << "\" at " << at;
    }
    if (expected[at] != CStrList::Text(node)) {
      return ::testing::AssertionFailure() << "at " << at << ": \"" << CStrList::Text(node)
                                           << "\", expected \"" << expected[at] << "\"";
    }
  }
  if (at != expected.size()) {
    return ::testing::AssertionFailure() << "missing \"" << expected[at] << "\" at " << at;
  }
  if (list.GetLength() != expected.size()) {
    return ::testing::AssertionFailure()
           << "length " << list.GetLength() << " for " << at << " texts";
  }
  return ::testing::AssertionSuccess();
}

// What a list must do, kept in a vector: Delete takes the first equal text.
struct ModelList {
  void Add(CStrList& list, const std::string& text) {
    ASSERT_EQ(list.AddText(text.c_str()), 1);
    texts.push_back(text);
  }
  void Delete(CStrList& list, std::string text) {
    auto found = std::find(texts.begin(), texts.end(), text);
    ASSERT_EQ(list.Delete(text.c_str()), found != texts.end() ? 1 : 0) << text;
    if (found != texts.end()) texts.erase(found);
  }

  Texts texts;
};

struct Step {
  char op;  // '+' appends, '-' deletes
  const char* text;
};

struct ScriptCase {
  const char* what;
  Texts start;
  std::vector<Step> steps;
};

// Each step is checked against the model, so a step that takes the wrong one
// of several equal texts shows at once, by the texts around it.
TEST(StrListIndexTest, ScriptsOfEqualAndDistinctTextsKeepListOrder) {
  const ScriptCase cases[] = {
      {"head with followers deleted from the front, then appended again",
       {"x", "a", "x", "b", "x"},
       {{'-', "x"}, {'+', "x"}, {'-', "x"}, {'-', "a"}, {'-', "x"}, {'-', "x"}, {'-', "x"}}},
      {"head with followers deleted from further in",
       {"a", "x", "b", "x", "c", "x"},
       {{'-', "x"}, {'+', "x"}, {'-', "x"}, {'+', "a"}, {'-', "a"}, {'-', "x"}, {'-', "a"}}},
      {"texts from the middle",
       {"a", "b", "c", "d", "e", "f"},
       {{'-', "c"}, {'-', "d"}, {'+', "c"}, {'-', "e"}, {'-', "f"}, {'-', "c"}, {'-', "b"}}},
      {"the last of a text, then the same text again",
       {"a", "y", "b"},
       {{'-', "y"}, {'-', "y"}, {'+', "y"}, {'+', "y"}, {'-', "y"}, {'-', "b"}, {'-', "y"}}},
      {"two rings interleaved",
       {"p", "q", "p", "q", "p", "q"},
       {{'-', "q"}, {'-', "p"}, {'+', "q"}, {'-', "p"}, {'-', "q"}, {'+', "p"}, {'-', "q"}}},
      {"texts that are prefixes of each other",
       {"ab", "abc", "a", "abcd", "abc", "ab"},
       {{'-', "abc"}, {'-', "a"}, {'-', "ab"}, {'-', "abcd"}, {'-', "abcde"}, {'-', "ab"}}},
      {"every text once, last to first",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
       {{'-', "9"}, {'-', "8"}, {'-', "7"}, {'-', "6"}, {'-', "5"}, {'-', "1"}, {'-', "3"}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    CStrList list;
    ModelList model;
    for (const std::string& text : c.start) model.Add(list, text);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string(1, step.op) + step.text);
      if (step.op == '+') {
        model.Add(list, step.text);
      } else {
        model.Delete(list, step.text);
      }
      ASSERT_TRUE(Holds(list, model.texts));
    }
  }
}

// Reserve rebuilds the index of what the list holds at once: every text,
// equal ones in list order, must stay findable, before and after appends.
TEST(StrListIndexTest, ReserveKeepsEveryTextAndTheOrderOfEqualOnes) {
  CStrList list;
  ModelList model;
  const auto text = [](int i) {
    return i % 3 == 0 ? std::string("same") : "t" + std::to_string(i);
  };
  for (int i = 0; i < 40; ++i) model.Add(list, text(i));
  list.Reserve(5000);
  ASSERT_TRUE(Holds(list, model.texts));
  list.Reserve(3);  // less than held: nothing changes
  for (int i = 40; i < 60; ++i) model.Add(list, text(i));
  ASSERT_TRUE(Holds(list, model.texts));
  for (int i = 59; i >= 0; --i) {
    model.Delete(list, text(i));
    ASSERT_TRUE(Holds(list, model.texts)) << i;
  }
  EXPECT_NE(list.IsEmpty(), 0);
}

// Batches of new texts take the index across several doublings of its
// buckets, with deletes from the middle of what is held in between.
TEST(StrListIndexTest, TextsStayFindableAcrossGrowthWithDeletesInBetween) {
  CStrList list;
  ModelList model;
  int next = 0;
  for (int batch = 1; batch <= 9; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const int size = 1 << batch;
    for (int i = 0; i < size; ++i) model.Add(list, "text " + std::to_string(next++));
    // Every third text held, deleted from the back, so that no delete finds
    // its text first in the list.
    for (std::size_t at = model.texts.size() - 1; at > 0 && at < model.texts.size(); at -= 3) {
      model.Delete(list, model.texts[at]);
    }
    CtaString joined;
    list.GetTextList(joined, "\n");
    std::string expected;
    for (const std::string& text : model.texts) expected += (expected.empty() ? "" : "\n") + text;
    ASSERT_EQ(joined.Text(), expected);
  }
  for (int i = 0; i < next; ++i) model.Delete(list, "text " + std::to_string(i));
  EXPECT_NE(list.IsEmpty(), 0);
}

// A list that its deletions empty gives its index back; it must then take,
// find and delete texts as a new list does, again and again.
TEST(StrListIndexTest, AListEmptiedTextByTextTakesTextsAgain) {
  CStrList list;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Texts texts;
    for (int i = 0; i < 300; ++i) texts.push_back("text " + std::to_string(i % (100 + round)));
    Add(list, texts);
    EXPECT_EQ(Walk(list), texts);
    EXPECT_EQ(list.Delete("text 7"), 1);
    texts.erase(std::find(texts.begin(), texts.end(), "text 7"));
    EXPECT_EQ(Walk(list), texts);
    for (const std::string& text : texts) ASSERT_EQ(list.Delete(text.c_str()), 1) << text;
    EXPECT_NE(list.IsEmpty(), 0);
    EXPECT_EQ(list.Delete("text 1"), 0);
  }
  list.Reserve(10);
  Add(list, {"after", "after"});
  EXPECT_EQ(Walk(list), (Texts{"after", "after"}));
}

// Enough distinct texts that many share the low bits of their hash, and so a
// bucket: each must be found as itself, and near-misses must not be.
TEST(StrListIndexTest, ManyDistinctTextsAreEachFoundAsThemselves) {
  constexpr int kCount = 100000;
  std::vector<std::string> texts;
  for (int i = 0; i < kCount; ++i) texts.push_back(std::to_string(i * 7919) + "_eqUIp");
  CStrList list;
  for (const std::string& text : texts) ASSERT_EQ(list.AddText(text.c_str()), 1);

  for (const char* miss : {"0_eqUI", "0_eqUIpp", "0_equip", "1_eqUIp"}) {
    EXPECT_EQ(list.Delete(miss), 0) << miss;
  }
  // Delete every other text in a scrambled order, then check what is left.
  std::vector<int> order;
  for (int i = 0; i < kCount; i += 2) order.push_back(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (int i : order) ASSERT_EQ(list.Delete(texts[i].c_str()), 1) << texts[i];
  for (int i : order) ASSERT_EQ(list.Delete(texts[i].c_str()), 0) << texts[i];
  Texts rest;
  for (int i = 1; i < kCount; i += 2) rest.push_back(texts[i]);
  EXPECT_TRUE(Holds(list, rest));
}

// Texts of every length from 1 to 40 bytes, in buffers of exactly their size
// (the sanitizer build sees a read past one), differing in one byte only.
TEST(StrListIndexTest, TextsDifferingInOneByteAreToldApartAtEveryLength) {
  CStrList list;
  ModelList model;
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'k');
      text[at] = 'K';
      model.Add(list, text);
    }
    model.Add(list, std::string(length, 'k'));
  }
  for (std::size_t length = 40; length >= 1; --length) {
    for (std::size_t at = 0; at < length; at += 3) {
      std::string text(length, 'k');
      text[at] = 'K';
      std::unique_ptr<char[]> exact(new char[length + 1]);
      std::copy(text.c_str(), text.c_str() + length + 1, exact.get());
      ASSERT_EQ(list.Delete(exact.get()), 1) << text;
      model.texts.erase(std::find(model.texts.begin(), model.texts.end(), text));
    }
  }
  EXPECT_TRUE(Holds(list, model.texts));
}

// Random appends (single texts and several lines at once) and deletes, of a
// few texts held many times and of texts held once, against the model. The
// deletes take the first text (the path without hashing), a random text held
// (nearly always found further in) or a text not held. Growing and shrinking
// phases take the index across several bucket doublings; a copy and an
// emptied list in between must go on alike.
TEST(StrListIndexTest, RandomAppendsAndDeletesMatchTheModel) {
  const char* const kFrequent[] = {"pump", "tank", "valve", "p", "pump 2", "tank"};
  std::mt19937 random(20240613);
  CStrList list;
  ModelList model;
  int fresh = 0;
  auto pickText = [&]() -> std::string {
    if (random() % 3 == 0) return "item " + std::to_string(fresh++);
    return kFrequent[random() % (sizeof kFrequent / sizeof kFrequent[0])];
  };
  for (int phase = 0; phase < 6; ++phase) {
    SCOPED_TRACE("phase " + std::to_string(phase));
    const unsigned appendShare = phase % 2 == 0 ? 7 : 3;  // of 10
    for (int step = 0; step < 1500; ++step) {
      const unsigned roll = random() % 10;
      if (roll < appendShare && random() % 4 != 0) {
        model.Add(list, pickText());
      } else if (roll < appendShare) {
        const std::string a = pickText();
        const std::string b = pickText();
        ASSERT_EQ(list.AddTextList((a + "\n" + b).c_str(), '\n'), 1);
        model.texts.push_back(a);
        model.texts.push_back(b);
      } else if (model.texts.empty() || random() % 8 == 0) {
        model.Delete(list, pickText());
      } else if (random() % 3 == 0) {
        model.Delete(list, model.texts.front());
      } else {
        model.Delete(list, model.texts[random() % model.texts.size()]);
      }
      ASSERT_TRUE(Holds(list, model.texts)) << "step " << step;
    }
    if (phase == 2) {
      CStrList copy(list);
      list.RemoveAll();
      ASSERT_TRUE(Holds(list, {}));
      list = copy;
    }
    if (phase == 4) {
      list.RemoveAll();
      model.texts.clear();
    }
  }
}

// A copy builds its own index from the texts: equal texts stay in list
// order, whether the target had room for them already or had to grow.
TEST(StrListIndexTest, CopiesIndexEqualTextsInListOrder) {
  CStrList original;
  ModelList model;
  for (int i = 0; i < 40; ++i) {
    model.Add(original, "d" + std::to_string(i));
    model.Add(original, i % 2 == 0 ? "even" : "odd");
  }
  CStrList large;
  for (int i = 0; i < 1000; ++i) large.AddText(std::to_string(i).c_str());
  CStrList small;
  small.AddText("old");
  CStrList constructed(original);
  large = original;
  small = original;
  for (CStrList* copy : {&constructed, &large, &small}) {
    ModelList expected = model;
    for (const char* text : {"odd", "d3", "even", "d38", "odd", "even", "d0", "999", "old"}) {
      expected.Delete(*copy, text);
    }
    expected.Add(*copy, "even");
    expected.Delete(*copy, "even");
    EXPECT_TRUE(Holds(*copy, expected.texts));
  }
  EXPECT_TRUE(Holds(original, model.texts));
}

// ---- Short and long lists -------------------------------------------------------

std::string Lines(const Texts& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

// A list keeps its order and takes the first equal text wherever it stands
// against the bound of a short list (16 texts, 4 KiB of items): growing past
// it one text at a time or by one call, shrinking below it, emptied and
// grown again.
TEST(StrListFormsTest, GrowingPastAndShrinkingBelowTheBoundKeepsOrderAndFirstEqualDelete) {
  struct FormCase {
    const char* what;
    int held;         // texts appended one by one first
    int added;        // then appended by one AddTextList
    std::size_t pad;  // bytes added to every text
  };
  const FormCase cases[] = {
      {"fifteen, then one more", 15, 1, 0},
      {"sixteen, then one more", 16, 1, 0},
      {"sixteen at once", 0, 16, 0},
      {"seventeen at once", 0, 17, 0},
      {"twelve, then nine more at once", 12, 9, 0},
      {"forty one by one", 40, 0, 0},
      {"few texts past the bytes of a short list", 10, 6, 300},
      {"one text larger than a short list", 0, 1, 5000},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    CStrList list;
    ModelList model;
    Texts texts = Numbered(0, c.held + c.added);
    for (std::string& text : texts) text += std::string(c.pad, 'p');
    for (int i = 0; i < c.held; ++i) model.Add(list, texts[static_cast<std::size_t>(i)]);
    const Texts tail(texts.begin() + c.held, texts.end());
    if (!tail.empty()) {
      ASSERT_EQ(list.AddTextList(Lines(tail).c_str(), '\n'), 1);
      model.texts.insert(model.texts.end(), tail.begin(), tail.end());
    }
    ASSERT_TRUE(Holds(list, model.texts));
    // Below the bound again, from the front, the back and the middle, then
    // texts the list never held, then appends among what is left.
    for (int round = 0; !model.texts.empty(); ++round) {
      const std::size_t at = round % 3 == 0   ? 0
                             : round % 3 == 1 ? model.texts.size() - 1
                                              : model.texts.size() / 2;
      model.Delete(list, model.texts[at]);
      model.Delete(list, "absent");
      if (round == 3) model.Add(list, texts.front());
      ASSERT_TRUE(Holds(list, model.texts)) << "round " << round;
    }
    EXPECT_EQ(list.IsEmpty(), 1);
    // An emptied list takes texts again, as a new one would.
    for (const std::string& text : Numbered(100, 20)) model.Add(list, text);
    model.Delete(list, "t101");
    EXPECT_TRUE(Holds(list, model.texts));
  }
}

// PositionOf and InsertTaken put a deleted text back where it stood, as the
// first of its equal texts, in a list at and around the bound.
TEST(StrListFormsTest, TextsPutBackAtTheirPositionAroundTheBound) {
  for (int held : {2, 15, 16, 17, 30}) {
    SCOPED_TRACE(held);
    const Texts texts = Numbered(0, held);
    for (std::size_t victim = 0; victim < texts.size(); ++victim) {
      CStrList list;
      Add(list, texts);
      const std::string text = texts[victim];
      std::size_t position = 99;
      ASSERT_TRUE(list.PositionOf(text.data(), text.size(), position));
      ASSERT_EQ(texts[position], text);
      ASSERT_EQ(list.Delete(text.c_str()), 1);
      list.ReserveTextList(text.c_str(), '\n');
      list.InsertTaken(position, text.data(), text.size());
      ASSERT_TRUE(Holds(list, texts)) << "victim " << victim;
      // The text put back is the first of its equal texts again.
      ASSERT_EQ(list.Delete(text.c_str()), 1);
      Texts left = texts;
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(position));
      ASSERT_TRUE(Holds(list, left)) << "victim " << victim;
    }
  }
}

// Copies of short and long lists, into new lists and onto short and long
// ones, hold the same texts, and Delete takes the first equal one in each.
TEST(StrListFormsTest, CopiesAcrossTheBoundAreDeepAndKeepFirstEqualDelete) {
  for (int count : {1, 16, 17, 60}) {
    SCOPED_TRACE(count);
    CStrList original;
    ModelList model;
    for (const std::string& text : Numbered(0, count)) model.Add(original, text);
    CStrList shortTarget;
    shortTarget.AddText("old");
    CStrList longTarget;
    Add(longTarget, Numbered(500, 40));
    CStrList constructed(original);
    shortTarget = original;
    longTarget = original;
    CStrList self(original);
    self = *&self;
    for (CStrList* copy : {&constructed, &shortTarget, &longTarget, &self}) {
      ModelList expected = model;
      for (const std::string& text : {std::string("t0"), model.texts.back(), std::string("old")}) {
        expected.Delete(*copy, text);
      }
      EXPECT_TRUE(Holds(*copy, expected.texts));
    }
    EXPECT_TRUE(Holds(original, model.texts));
  }
}

// A copy of a long list of distinct texts, and a long list given only
// separators, keep what they should.
TEST(StrListFormsTest, LongListsCopyDistinctTextsAndTakeNoEmptyPieces) {
  CStrList original;
  ModelList model;
  for (int i = 0; i < 40; ++i) model.Add(original, "d" + std::to_string(i));
  EXPECT_EQ(original.AddTextList("\n\n", '\n'), 0);
  CStrList copy(original);
  model.Delete(copy, "d7");
  model.Add(copy, "d0");
  model.Delete(copy, "d0");
  EXPECT_TRUE(Holds(copy, model.texts));
}

// A list appended to itself doubles once, also when the doubling takes it
// past the bound.
TEST(StrListFormsTest, AddListOfItselfAcrossTheBoundDoublesOnce) {
  for (int count : {3, 8, 9, 20}) {
    SCOPED_TRACE(count);
    CStrList list;
    const Texts texts = Numbered(0, count);
    Add(list, texts);
    ASSERT_EQ(list.AddList(list), 1);
    Texts doubled = texts;
    doubled.insert(doubled.end(), texts.begin(), texts.end());
    EXPECT_TRUE(Holds(list, doubled));
    ModelList model;
    model.texts = doubled;
    model.Delete(list, "t0");
    model.Delete(list, "t0");
    EXPECT_TRUE(Holds(list, model.texts));
  }
}

// Reserve of more texts than a short list holds, and room made ahead that
// is given back, change no text; the list then takes texts as usual.
TEST(StrListFormsTest, ReservingPastTheBoundChangesNoText) {
  CStrList list;
  ModelList model;
  list.Reserve(100);
  list.ReleaseRoom();
  list.Reserve(100);
  list.RemoveAll();  // a long list without texts
  EXPECT_EQ(list.IsEmpty(), 1);
  list.Reserve(100);
  for (const std::string& text : Numbered(0, 5)) model.Add(list, text);
  list.Reserve(3);
  list.Reserve(200);
  list.ReleaseRoom();  // texts held: the room stays
  EXPECT_TRUE(Holds(list, model.texts));
  model.Delete(list, "t1");
  for (const std::string& text : Numbered(5, 20)) model.Add(list, text);
  model.Delete(list, "t4");
  EXPECT_TRUE(Holds(list, model.texts));
}

}  // namespace
