/*
 * Checks that a CtaString holds a private, terminated copy of its text through construction,
 * copying, assignment, appending and clearing. Expected contents come from literals or from a
 * std::string built by the same steps, and several tests change one string afterwards to show that
 * another does not follow it.
 */
#include <gtest/gtest.h>

#include <string>

#include "talista/ta_string.h"

namespace {

TEST(TaStringTest, NullAndNothingGiveTheEmptyText) {
  const CtaString none;
  const CtaString null(nullptr);
  // A null pointer outranks the length: the 5 must not cause any bytes to be read.
  const CtaString nullWithLength(nullptr, 5);
  for (const CtaString* text : {&none, &null, &nullWithLength}) {
    ASSERT_NE(text->Text(), nullptr);
    EXPECT_STREQ(text->Text(), "");
    EXPECT_EQ(text->Length(), 0u);
  }
}

TEST(TaStringTest, KeepsItsOwnCopy) {
  char source[] = "abcdef";
  CtaString whole(source);
  CtaString prefix(source, 3);
  // A string that only kept the pointer would now read "Xbcdef".
  source[0] = 'X';
  EXPECT_STREQ(whole.Text(), "abcdef");
  EXPECT_STREQ(prefix.Text(), "abc");
  EXPECT_EQ(prefix.Length(), 3u);
}

TEST(TaStringTest, CopiesAreDeep) {
  CtaString original("text");
  CtaString copy(original);
  original.Append("!", 1);
  EXPECT_STREQ(copy.Text(), "text");
  // EXPECT_NE on char pointers compares addresses, so this demands separate buffers, not different
  // contents.
  EXPECT_NE(copy.Text(), original.Text());

  CtaString assigned("other");
  assigned = original;
  EXPECT_STREQ(assigned.Text(), "text!");
  // Self-assignment must not release the buffer before copying from it; the *& keeps compilers
  // from warning.
  assigned = *&assigned;
  EXPECT_STREQ(assigned.Text(), "text!");
  assigned = CtaString();
  EXPECT_STREQ(assigned.Text(), "");
}

TEST(TaStringTest, AppendBuildsTheConcatenation) {
  CtaString built;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    const std::string piece = std::to_string(i) + ",";
    built.Append(piece.data(), piece.size());
    expected += piece;
  }
  EXPECT_EQ(built.Text(), expected);
  EXPECT_EQ(built.Length(), expected.size());
  // Null with a length and a pointer with length 0 must both change nothing.
  built.Append(nullptr, 3);
  built.Append("x", 0);
  EXPECT_EQ(built.Text(), expected);
}

TEST(TaStringTest, AppendMayTakeItsOwnText) {
  // The first appends fit the storage, the later ones grow it.
  CtaString text("abc");
  std::string expected = "abc";
  // Each pass doubles the text, from 3 bytes to 192, so growing must not free the old bytes before
  // they are copied.
  for (int i = 0; i < 6; ++i) {
    text.Append(text.Text(), text.Length());
    expected += expected;
  }
  EXPECT_EQ(text.Text(), expected);
}

TEST(TaStringTest, ClearEmptiesAndTheStringStaysUsable) {
  CtaString text("abc");
  text.Clear();
  EXPECT_STREQ(text.Text(), "");
  EXPECT_EQ(text.Length(), 0u);
  text.Append("de", 2);
  EXPECT_STREQ(text.Text(), "de");
}

// Short texts live inside the string, longer ones on the heap; every way
// between the two (construction, growth by appends, copies and assignment in
// both directions) must keep the bytes and leave each string its own copy.
TEST(TaStringTest, TextsAroundTheInlineSizeSurviveEveryTransition) {
  for (std::size_t length : {1u, 22u, 23u, 24u, 25u, 63u, 64u, 65u, 300u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    const std::string other(length + 7, 'y');
    CtaString made(text.c_str());
    CtaString copy(made);
    EXPECT_EQ(copy.Text(), text);
    EXPECT_NE(copy.Text(), made.Text());

    CtaString shortTarget("s");
    shortTarget = made;
    EXPECT_EQ(shortTarget.Text(), text);
    CtaString longTarget(other.c_str());
    // The target held seven more bytes, so a misplaced terminator would leave trailing y's
    // visible.
    longTarget = made;
    EXPECT_EQ(longTarget.Text(), text);
    EXPECT_EQ(longTarget.Length(), length);
    made = CtaString(other.c_str());
    EXPECT_EQ(made.Text(), other);
    EXPECT_EQ(copy.Text(), text);

    CtaString grown;
    std::string expected;
    for (std::size_t i = 0; i < length; ++i) {
      // Pieces alternate between "a" and "ab", so length 23 gives 34 bytes before the doubling.
      grown.Append("ab", 1 + i % 2);
      expected.append("ab", 1 + i % 2);
    }
    grown.Append(grown.Text(), grown.Length());  // its own bytes, maybe moving
    expected += expected;
    EXPECT_EQ(grown.Text(), expected);
  }
}

}  // namespace
