// Literal runs, case-insensitive literals and back references, the code page
// 1251 case inversion and a case inversion of the caller's own.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

// Cyrillic letters in code page 1251.
#define CP_A_UP "\xC0"   // А
#define CP_A_LO "\xE0"   // а
#define CP_YA_UP "\xDF"  // Я
#define CP_YA_LO "\xFF"  // я
#define CP_YO_UP "\xA8"  // Ё
#define CP_YO_LO "\xB8"  // ё
#define CP_PRIVET "\xCF\xF0\xE8\xE2\xE5\xF2"  // Привет
#define CP_PRIVET_MIXED "\xEF\xD0\xC8\xC2\xC5\xD2"  // пРИВЕТ

TEST(Literal, MatchesAsTheTable) {
  const MatchCase rows[] = {
      // plain runs; the search goes on after a failed attempt at a start character
      {"abc", "", "xxabc", 3, 3},
      {"abc", "", "ab", NoMatch, 0},
      {"abc", "", "abab", NoMatch, 0},
      {"aab", "", "aaab", 2, 3},
      {"abc", "", "ABC", NoMatch, 0},
      {"a", "", "", NoMatch, 0},
      // a run that would pass the subject's end
      {"bc", "", "abc", 2, 2},
      {"abcd", "", "abc", NoMatch, 0},
      // escaped characters are literals; \0 and \z are their own characters
      {R"(\.\*\[)", "", "a.*[", 2, 3},
      {R"(a\0)", "", "xa0", 2, 2},
      {R"(\z)", "", "yz", 2, 1},
      {R"(\t\n\r\f\a\e)", "", "x\t\n\r\f\a\x1B", 2, 6},
      {R"(\x41\x{42}\x{00000043})", "", "zABC", 2, 3},
      {R"(\xff)", "", "a\xFF", 2, 1},
      // a literal with an empty text (\x00, \x{}) matches only at the subject end
      {R"(\x00)", "", "ab", 3, 0},
      {R"(\x{})", "", "", 1, 0},
      {R"(a\x00)", "", "ba", 2, 1},
      {R"(a\x00)", "", "ab", NoMatch, 0},
      // "{" and "}" that are no quantifier are literal text
      {"{2}x", "", "a{2}x", 2, 4},
      {"x]y}", "", "x]y}", 1, 4},
      {"a{,5}", "", "a{,5}", 1, 5},
      {"a{x}", "", "aa{x}", 2, 4},
      {"a{2,x}", "", "a{2,x}", 1, 6},
      {"x{", "", "x{", 1, 2},
      // extended mode skips white space and "#" comments; an escaped space stays
      {"a b  c", "x", "abc", 1, 3},
      {"a#x\nb", "x", "ab", 1, 2},
      {"a\\ b", "x", "a b", 1, 3},
      {"a b", "", "a b", 1, 3},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Literal, CaseInsensitiveMatchesAsTheTable) {
  const MatchCase rows[] = {
      // ASCII
      {"abc", "i", "xABC", 2, 3},
      {"AbC", "i", "aBc", 1, 3},
      {"ab", "i", "xa", NoMatch, 0},
      {"a+", "i", "bAaA", 2, 3},
      {"a{2}", "i", "aA", 1, 2},
      {R"(1\[)", "i", "1[", 1, 2},
      // code page 1251: А/а, Я/я and Ё/ё are pairs; the plain search keeps them apart
      {CP_A_UP, "i", CP_A_LO, 1, 1},
      {CP_A_LO, "i", CP_A_UP, 1, 1},
      {CP_A_UP, "", CP_A_LO, NoMatch, 0},
      {CP_YA_LO, "i", "x" CP_YA_UP, 2, 1},
      {CP_YO_UP, "i", CP_YO_LO, 1, 1},
      {CP_YO_LO, "i", CP_YO_UP, 1, 1},
      {CP_PRIVET, "i", "x " CP_PRIVET_MIXED, 3, 6},
      {CP_PRIVET, "", CP_PRIVET_MIXED, NoMatch, 0},
      {CP_A_LO "+", "i", CP_A_UP CP_A_LO CP_A_UP "b", 1, 3},
      // the other cased letters of the code page: Ђ/ђ, Ў/ў, Ґ/ґ, І/і
      {"\x80", "i", "\x90", 1, 1},
      {"\xA1", "i", "\xA2", 1, 1},
      {"\xA5", "i", "\xB4", 1, 1},
      {"\xB2", "i", "\xB3", 1, 1},
      // characters without case match only themselves
      {"\xB9", "i", "\xB9", 1, 1},  // №
      {"\xB9", "i", "\xA9", NoMatch, 0},
      {"1", "i", "!1", 2, 1},
      // back references
      {R"((a)\1)", "i", "aA", 1, 2, {{1, "a"}}},
      {R"((a)\1)", "", "aA", NoMatch, 0},
      {"(" CP_A_LO ")\\1", "i", CP_A_LO CP_A_UP, 1, 2, {{1, CP_A_LO}}},
      {R"((ab)\1+)", "i", "abABaB", 1, 6, {{1, "ab"}}},
      {R"((a)(?i)\1)", "", "aA", 1, 2},
      {R"((?i)(a)(?-i)\1)", "", "Aa", NoMatch, 0},
      // an inline modifier acts from its place to the end of its group
      {"a(?i)b", "", "aB", 1, 2},
      {"a(?i)b", "", "AB", NoMatch, 0},
      {"(a(?i)b|c)d", "", "aBd", 1, 3},
      {"(a(?i)b|c)d", "", "Cd", 1, 2},
      {"(a(?i)b|c)d", "", "cD", NoMatch, 0},
      {"(?i)a(?-i)b", "", "Ab", 1, 2},
      {"(?i)a(?-i)b", "", "AB", NoMatch, 0},
      {"x(?i)|b", "", "B", 1, 1},
      {"((?i)a)a", "", "AA", NoMatch, 0},
      {"((?i)a)a", "", "Aa", 1, 2},
      {"(?i-i)a", "", "A", NoMatch, 0},
      // the other modifiers inline
      {"(?-s)a.", "", "a\n", NoMatch, 0},
      {"(?s)a.", "-s", "a\n", 1, 2},
      {"(?x) a b ", "", "ab", 1, 2},
      {"(?m)a$", "", "a\nb", 1, 1},
      {"(?-g)a+", "", "aa", 1, 1},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Literal, FlipCaseInvertsCodePage1251) {
  struct Pair {
    unsigned char c, flipped;
  };
  const Pair pairs[] = {
      {'a', 'A'},   {'A', 'a'},   {'z', 'Z'},   {'1', '1'},   {0, 0},
      {0xC0, 0xE0}, {0xE0, 0xC0}, {0xDF, 0xFF}, {0xFF, 0xDF}, {0xA8, 0xB8},
      {0xB8, 0xA8}, {0x80, 0x90}, {0x90, 0x80}, {0xB9, 0xB9}, {0xA0, 0xA0},
  };
  for (const auto& pair : pairs) {
    EXPECT_EQ(TPattern::FlipCase(pair.c), pair.flipped) << "code " << int(pair.c);
  }
}

// A one-way inversion: 'a' turns into 'b' and everything else stays.
unsigned char AToB(unsigned char c) { return c == 'a' ? 'b' : c; }

TEST(Literal, CustomCaseFlipIsAppliedToThePatternsCharacters) {
  const MatchCase rows[] = {
      // the subject's 'b' matches the pattern's 'a', never the other way round
      {"a", "i", "xb", 2, 1},
      {"b", "i", "xa", NoMatch, 0},
      {"xa", "i", "xb", 1, 2},
      {"a+", "i", "cabab", 2, 4},
      {"b+", "i", "abab", 2, 1},
      // sets fold at compile time with the same inversion
      {"[a]", "i", "xb", 2, 1},
      {"[b]", "i", "a", NoMatch, 0},
      {"[^a]", "i", "abc", 3, 1},
      // back references compare the group's character flipped with the subject's
      {R"((a)\1)", "i", "ab", 1, 2, {{1, "a"}}},
      {R"((b)\1)", "i", "ba", NoMatch, 0},
      // the default letters now have no partner
      {"a", "i", "A", NoMatch, 0},
  };
  for (const auto& row : rows) ExpectMatch(row, [](TPattern& p) { p.SetCaseFlip(AToB); });
}

TEST(Literal, CaseFlipSetAfterCompilingTakesEffect) {
  TPattern pattern;
  pattern.SetModifierOn(1, true);
  pattern.SetExpression("a");
  EXPECT_FALSE(pattern.Exec("xb"));
  pattern.SetCaseFlip(AToB);
  ASSERT_TRUE(pattern.Exec("xb"));
  EXPECT_EQ(pattern.GroupOffset(0), 2);
}

TEST(Literal, ModifierChangeBetweenSearchesRecompiles) {
  TPattern pattern;
  pattern.SetExpression("abc");
  EXPECT_FALSE(pattern.Exec("ABC"));
  pattern.SetModifierOn(1, true);
  ASSERT_TRUE(pattern.Exec("ABC"));
  EXPECT_EQ(pattern.GroupLength(0), 3);
  pattern.SetModifierOn(1, false);
  EXPECT_FALSE(pattern.Exec("ABC"));
}

}  // namespace
}  // namespace morvane::test
