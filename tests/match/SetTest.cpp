// Bracket sets, class escapes and the Russian alphabet ranges.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Set, MatchesAsTheTable) {
  const MatchCase rows[] = {
      // up to three members, and four or more
      {"[abc]", "", "xxc", 3, 1},
      {"[cba]+", "", "xabcd", 2, 3},
      {"[a]", "", "ba", 2, 1},
      {"[aab]+", "", "cabab", 2, 4},
      {"[abcd]", "", "zd", 2, 1},
      {"[a-z]+", "", "12abc3", 3, 3},
      // negated sets, and the terminating zero that none of them matches
      {"[^abc]", "", "abc", NoMatch, 0},
      {"[^abc]", "", "abcd", 4, 1},
      {"[^abcd]", "", "abcdz", 5, 1},
      {"[^abcd]", "", "abcd", NoMatch, 0},
      {"[^a]+", "", "bba", 1, 2},
      {"[^a]*", "", "a", 1, 0},
      // "]" first is a member, "^" elsewhere is a member
      {"[]a]+", "", "x]a]", 2, 3},
      {"[^]a]", "", "]ab", 3, 1},
      {"[a^]+", "", "x^a", 2, 2},
      // hyphens: first, last, after a range, before a class escape, from "]"
      {"[a-]+", "", "x-a-", 2, 3},
      {"[-a]+", "", "x-a-", 2, 3},
      {"[a-c-e]+", "", "abc-ed", 1, 5},
      {"[a-a-c]+", "", "a-cb", 1, 3},
      {R"([a-\d]+)", "", "xa-5b", 2, 3},
      {"[]-a]+", "", "x]^_`ab", 2, 5},
      // escapes inside a set
      {R"([\D]+)", "", "xDd", 2, 1},
      {R"([\b])", "", "ab", 2, 1},
      {R"([\S\W]+)", "", "aSWb", 2, 2},
      {R"([\1])", "", "a1", 2, 1},
      {R"([\x41-\x43]+)", "", "zABCD", 2, 3},
      {R"([\n-\r]+)", "", "a\n\v\f\rb", 2, 4},
      {R"([\]]+)", "", "a]]", 2, 2},
      {R"([a-\x63]+)", "", "abcd", 1, 3},
      {R"([\d]+)", "", "a09b", 2, 2},
      // metacharacters are members inside a set
      {"[.$()|?+*{^]+", "", "a.$()|?+*{^b", 2, 10},
      {"[.]", "", "ab", NoMatch, 0},
      // extended mode changes nothing inside a set
      {"[ #]+", "x", "a #b", 2, 2},
      // class escapes outside a set
      {R"(\d+)", "", "ab12", 3, 2},
      {R"(\D+)", "", "12ab3", 3, 2},
      {R"(\s+)", "", "a \t\r\n\fb", 2, 5},
      {R"(\s)", "", "a\vb", NoMatch, 0},
      {R"(\S+)", "", "  ab ", 3, 2},
      {R"(\w+)", "", "--a_9Z--", 3, 4},
      {R"(\W+)", "", "ab-+c", 3, 2},
      {R"(\w)", "", "\xE0", NoMatch, 0},
      {R"(\W)", "", "\xE0", 1, 1},
      // under i every member brings its partner; class escapes never fold
      {"[a]", "i", "A", 1, 1},
      {"[ab]+", "i", "xAbBa", 2, 4},
      {"[^a]", "i", "Aab", 3, 1},
      {"[a-c]+", "i", "xCbA", 2, 3},
      {"[^a-c]+", "i", "CbAd", 4, 1},
      {R"(\w+)", "i", "aB", 1, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Set, RussianRangesMatchAsTheTable) {
  const MatchCase rows[] = {
      // with r (the default) а-я, А-Я and а-Я take ё and Ё along
      {"[\xE0-\xFF]+", "", "Z\xB8\xE0\xFF" "A", 2, 3},
      {"[\xE0-\xFF]", "", "\xC0\xA8", NoMatch, 0},
      {"[\xC0-\xDF]+", "", "\xA8\xC0\xDF", 1, 3},
      {"[\xC0-\xDF]", "", "\xE0\xB8", NoMatch, 0},
      {"[\xE0-\xDF]+", "", "\xE0\xC0\xB8\xA8" "z", 1, 4},
      {"[^\xE0-\xFF]+", "", "\xB8" "ab\xE0", 2, 2},
      // without r а-я is the plain range 224..255, without ё
      {"[\xE0-\xFF]+", "-r", "\xB8\xE0\xFF", 2, 2},
      {"[\xC0-\xDF]+", "-r", "\xA8\xC0", 2, 1},
      // under i each alphabet brings the other
      {"[\xE0-\xFF]+", "i", "\xC0\xDF\xA8\xB8", 1, 4},
      // a range whose two ends are equal, also at code 255
      {"[\xFF-\xFF]+", "", "\xFE\xFF\xFF", 2, 2},
      {"[^\xFF-\xFF]+", "", "\xFF\xFE\xFD\xFF", 2, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Set, FollowsTheObjectsCharacterLists) {
  struct Row {
    std::string_view spaces, words;
    MatchCase match;
  };
  const Row rows[] = {
      {"_", "", {R"(\s+)", "", "a__ b", 2, 2}},
      {"_", "", {R"(\S+)", "", "__ab_", 3, 2}},
      {"", "\xE0\xE1", {R"(\w+)", "", "a\xE1\xE0z", 2, 2}},
      {"", "\xE0\xE1", {R"(\Bz)", "", "\xE0z z", 4, 1}},
      {"", "", {R"(\Bz)", "", "\xE0z z", NoMatch, 0}},
      {"", "\xE0\xE1", {R"([\w]+)", "", "a\xE1\xE0z", 2, 2}},
  };
  for (const auto& row : rows) {
    ExpectMatch(row.match, [&](TPattern& p) {
      if (!row.spaces.empty()) p.SetSpaceCharList(row.spaces);
      if (!row.words.empty()) p.SetWordCharList(row.words);
    });
  }
}

}  // namespace
}  // namespace morvane::test
