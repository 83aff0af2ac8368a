// Text lists under a failing heap, around the bound of a short list: room
// made ahead is used without allocating, and a failed append, copy or
// assignment leaves the list as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "oom/alloc_hook.h"
#include "str_list_texts.h"
#include "talista/str_list.h"

namespace {

using str_list_texts::Texts;
using str_list_texts::Walk;

// `count` texts, every third one equal to the one two before it.
Texts Numbered(int count, std::size_t pad = 0) {
  return str_list_texts::Numbered(0, count, pad);
}

void Fill(CStrList& list, const Texts& texts) {
  for (const std::string& text : texts) list.AddText(text.c_str());
}

// A list held, and what is added to it: around the short list's bound of 16
// texts and 4 KiB of items, and past it.
struct AppendCase {
  const char* what;
  int held;
  std::size_t heldPad;
  const char* added;     // split at line feeds
  std::size_t addedPad;  // bytes added to its end
  bool allocates;        // whether the append needs more room than the list has
};

const AppendCase kAppends[] = {
    {"a first text", 0, 0, "first", 0, true},
    {"one more to a short list", 5, 0, "more", 0, true},
    {"the sixteenth text", 15, 0, "sixteenth", 0, true},
    {"the seventeenth text", 16, 0, "seventeenth", 0, true},
    {"two texts past the bound at once", 15, 0, "one\ntwo\nthree", 0, true},
    {"texts past the bytes of a short list", 12, 300, "long", 400, true},
    {"one more to a long list", 40, 0, "more", 0, false},
    {"an equal text to a long list", 40, 0, "t3", 0, false},
};

std::string Added(const AppendCase& c) {
  return c.added + std::string(c.addedPad, 'w');
}

// ReserveTextList makes room that the append then uses: the append
// allocates nothing, wherever the list stands against the bound, and
// putting a taken text back after room was made allocates nothing either.
TEST(StrListRoomTest, RoomMadeAheadIsUsedWithoutAllocating) {
  for (const AppendCase& c : kAppends) {
    SCOPED_TRACE(c.what);
    const std::string added = Added(c);
    CStrList list;
    Fill(list, Numbered(c.held, c.heldPad));
    Texts expected = Walk(list);
    for (std::size_t start = 0; start <= added.size();) {
      std::size_t end = added.find('\n', start);
      if (end == std::string::npos) end = added.size();
      expected.push_back(added.substr(start, end - start));
      start = end + 1;
    }
    list.ReserveTextList(added.c_str(), '\n');
    list.ReserveTextList(added.c_str(), '\n');  // the same room again: nothing more
    oom::Arm(1);
    EXPECT_EQ(list.AddTextList(added.c_str(), '\n'), 1);
    EXPECT_FALSE(oom::Disarm()) << "the append allocated";
    EXPECT_EQ(Walk(list), expected);

    // A text taken and put back through the room made for it.
    const std::string text = expected[expected.size() / 2];
    std::size_t position = 0;
    ASSERT_TRUE(list.PositionOf(text.data(), text.size(), position));
    ASSERT_EQ(list.Delete(text.c_str()), 1);
    list.ReserveTextList(text.c_str(), '\n');
    oom::Arm(1);
    list.InsertTaken(position, text.data(), text.size());
    EXPECT_FALSE(oom::Disarm()) << "putting back allocated";
    EXPECT_EQ(Walk(list), expected);
  }
}

// Runs `step` on a copy of `list` with the k-th allocation failing, for
// every k until one runs through: each failure must leave the texts as they
// were, and the list must still take and delete texts.
template <class Step>
int FailEveryAllocation(const CStrList& list, Step step) {
  int failures = 0;
  for (long k = 1;; ++k) {
    CStrList target(list);
    const Texts before = Walk(target);
    oom::Arm(k);
    bool threw = false;
    try {
      step(target);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (!oom::Disarm()) break;
    ++failures;
    EXPECT_TRUE(threw) << "allocation " << k;
    EXPECT_EQ(Walk(target), before) << "allocation " << k;
    target.AddText("after");
    EXPECT_EQ(target.Delete("after"), 1);
    if (!before.empty()) {
      EXPECT_EQ(target.Delete(before.front().c_str()), 1);
    }
  }
  return failures;
}

TEST(StrListAllocationTest, FailedAppendsLeaveTheListAsItWas) {
  for (const AppendCase& c : kAppends) {
    SCOPED_TRACE(c.what);
    CStrList list;
    Fill(list, Numbered(c.held, c.heldPad));
    const std::string added = Added(c);
    const int failures = FailEveryAllocation(
        list, [&added](CStrList& target) { target.AddTextList(added.c_str(), '\n'); });
    EXPECT_EQ(failures > 0, c.allocates) << failures << " failures";
    // The room alone: no text changes when making it fails either.
    FailEveryAllocation(
        list, [&added](CStrList& target) { target.ReserveTextList(added.c_str(), '\n'); });
  }
}

TEST(StrListAllocationTest, FailedCopiesLeaveTheTargetAsItWas) {
  for (int held : {1, 10, 16, 17, 40}) {
    SCOPED_TRACE(held);
    CStrList source;
    Fill(source, Numbered(held));
    for (int targetHeld : {0, 3, 30}) {
      CStrList target;
      Fill(target, Numbered(targetHeld, 1));
      EXPECT_GT(FailEveryAllocation(target, [&source](CStrList& t) { t = source; }), 0);
      FailEveryAllocation(target, [&source](CStrList& t) { t.AddList(source); });
      FailEveryAllocation(target, [](CStrList& t) { t.AddList(t); });
    }
    // A copy made under a failing heap leaks nothing (the leak checker of
    // the sanitizer build sees any block left).
    EXPECT_GT(FailEveryAllocation(source, [](CStrList& t) { CStrList copy(t); }), 0);
  }
}

}  // namespace
