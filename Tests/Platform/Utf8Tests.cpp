/*
 * Checks the utf8 helpers on literal strings: whole-string validation, stepping over code points
 * in both directions, counting and cutting by code point, lenient decoding with replacement
 * characters, and case-insensitive search. The tests share no state, and each calls the helpers
 * directly.
 */
#include <gtest/gtest.h>

#include "Platform/Utf8.hpp"

namespace velvix {
namespace {

TEST(Utf8, AcceptsWellFormedTextOfEveryLength) {
  EXPECT_TRUE(utf8::isValid(""));
  EXPECT_TRUE(utf8::isValid("plain"));
  EXPECT_TRUE(utf8::isValid("\xC2\xA9 \xE2\x82\xAC \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
}

TEST(Utf8, RejectsEveryIllFormedSequence) {
  for (const char* bad :
       {"\x80", "\xC3", "\xC3\x28", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF",
        "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "ok\xE2\x82"})
    EXPECT_FALSE(utf8::isValid(bad)) << testing::PrintToString(std::string(bad));
}

// An answer may run to megabytes of plain text, read eight bytes at a look: an ill-formed
// sequence is found wherever among them it falls, and a well-formed one is taken.
TEST(Utf8, TellsALongTextByEveryByteWhereverItFalls) {
  // The text is always twenty bytes plus the sequence, so the sequence passes through every
  // offset; with before = 7, "\xC3\x28" takes offsets 7 and 8.
  for (std::size_t before = 0; before < 20; ++before) {
    const std::string a(before, 'a'), b(19 - before, 'b');
    for (const char* bad : {"\x80", "\xC3\x28", "\xFF", "\xE2\x82"})
      EXPECT_FALSE(utf8::isValid(a + bad + b)) << before;
    EXPECT_TRUE(utf8::isValid(a + "\xC2\xA9" + b)) << before;
  }
}

TEST(Utf8, StepsOverWholeCodePointsBothWays) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  std::vector<char32_t> forward;
  // The loop has no step of its own and ends only because decodeForward moves `at` past each code
  // point it returns.
  for (std::size_t at = 0; at < text.size();) forward.push_back(utf8::decodeForward(text, at));
  EXPECT_EQ(forward, (std::vector<char32_t>{U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}));
  std::vector<char32_t> backward;
  // decodeBackward moves `at` back to the start of the code point it returns, so the loop stops at
  // zero.
  for (std::size_t at = text.size(); at > 0;) backward.push_back(utf8::decodeBackward(text, at));
  EXPECT_EQ(backward, (std::vector<char32_t>{U'\U0001F600', U'\u20AC', U'\u00E9', U'a'}));
}

TEST(Utf8, LenientDecodingAndCutsOnCodePointBoundaries) {
  // Counts code points, not bytes: five letters, a space and one emoji.
  EXPECT_EQ(utf8::length("Grüße 👋"), 7u);
  EXPECT_EQ(utf8::prefix("Grüße 👋", 3), "Grü");
  EXPECT_EQ(utf8::prefix("👋👋", 1), "👋");
  EXPECT_EQ(utf8::prefix("ab", 10), "ab");
  // The literal is split so that the "b" is not read as another hex digit of "\xFF". The
  // expectation shows each byte of the cut-off sequence turning into its own replacement
  // character.
  EXPECT_EQ(utf8::encode(utf8::decode("a\xFF"
                                      "b\xE2\x82")),
            "a\uFFFD"
            "b\uFFFD\uFFFD");
}

TEST(Utf8, CaseInsensitiveContainsFoldsBeyondAscii) {
  EXPECT_TRUE(utf8::containsCaseInsensitive("Übersicht — Mail", "übersicht"));
  EXPECT_TRUE(utf8::containsCaseInsensitive("INBOX", "inbox"));
  EXPECT_FALSE(utf8::containsCaseInsensitive("Inbox", "outbox"));
}

}  // namespace
}  // namespace velvix
