// Simple repeats: star, plus, option and braces on one-character atoms and on
// back references, greedy and lazy.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Repeat, GreedyMatchesAsTheTable) {
  const MatchCase rows[] = {
      {"a*", "", "", 1, 0},
      {"a*", "", "b", 1, 0},
      {"a*", "", "aaab", 1, 3},
      {"a+", "", "baaa", 2, 3},
      {"a?", "", "b", 1, 0},
      {"a?b", "", "ab", 1, 2},
      // the count that lets the rest match, from the most down
      {"a*ab", "", "aaab", 1, 4},
      {"a*a", "", "aaa", 1, 3},
      {".*b", "", "abab", 1, 4},
      {"a{1,3}ab", "", "aaab", 1, 4},
      {"a{2,3}b", "", "aaaab", 2, 4},
      {"a{3}", "", "aaaa", 1, 3},
      {"a{2,}", "", "aaaaa", 1, 5},
      {"a{00000007}", "", "aaaaaaaa", 1, 7},
      {"a{0}b", "", "ab", 2, 1},
      {"a{0,0}", "", "a", 1, 0},
      {"a{3}", "", "aa", NoMatch, 0},
      // a run shortened before its quantifier: only its last character repeats
      {"ab*", "", "abbb", 1, 4},
      {"abc+", "", "abcc", 1, 4},
      {"abc?", "", "ab", 1, 2},
      {"ab{2}", "", "abab", NoMatch, 0},
      {"ab{2}", "", "abb", 1, 3},
      // every kind of one-character operand
      {R"(\d{2,4})", "", "x12345", 2, 4},
      {R"(\D*1)", "", "ab1", 1, 3},
      {"[ab]*c", "", "ababc", 1, 5},
      {"[^a]+", "", "bba", 1, 2},
      {"[abcd]+", "", "xdcbae", 2, 4},
      {"[^abcd]+", "", "abxyz", 3, 3},
      {"a+", "i", "AaA", 1, 3},
      // a case-insensitive literal after a repeat gives no follow character
      {"a*b", "i", "aaB", 1, 3},
      {"a+b", "i", "AAB", 1, 3},
      {"a{1,3}b", "i", "aAB", 1, 3},
      {"a*?b", "i", "aAB", 1, 3},
      {".+", "", "a\nb", 1, 3},
      {R"(\s*x)", "", " \t x", 1, 4},
      // back references repeated as a whole
      {R"((a)\1*)", "", "aaaa", 1, 4, {{1, "a"}}},
      {R"((ab)\1{1,2})", "", "ababababab", 1, 6},
      {R"((ab)\1*ab)", "", "ababab", 1, 6},
      {R"((ab)\1*abab)", "", "abababab", 1, 8},
      {R"((ab)\1{1,3}?ab)", "", "abababab", 1, 6},
      {R"((a)\1{0}$)", "", "aa", 2, 1},
      {R"((ab)\1*)", "", "ababa", 1, 4},
      {R"((ab)\1+)", "i", "abABab", 1, 6},
      {R"((ab)\1{2})", "", "ababa", NoMatch, 0},
      {"(\xB8)\\1", "i", "\xB8\xA8", 1, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Repeat, LazyMatchesAsTheTable) {
  const MatchCase rows[] = {
      {"a*?", "", "aa", 1, 0},
      {"a+?", "", "baaa", 2, 1},
      {"a??", "", "a", 1, 0},
      {"a??b", "", "ab", 1, 2},
      {"a*?b", "", "aaab", 1, 4},
      {".*?b", "", "abab", 1, 2},
      {"a{2,}?", "", "aaaaa", 1, 2},
      {"a{1,3}?b", "", "aab", 1, 3},
      {"a{2,3}?", "", "aaaa", 1, 2},
      {R"((a)\1+?)", "", "aaa", 1, 2},
      {R"((ab)\1*?ab)", "", "ababab", 1, 4},
      // with g off every quantifier is lazy, and a "?" suffix changes nothing
      {"a*", "-g", "aaa", 1, 0},
      {"a+", "-g", "aaa", 1, 1},
      {"a?", "-g", "a", 1, 0},
      {"a{2,3}", "-g", "aaa", 1, 2},
      {"a*?", "-g", "aaa", 1, 0},
      {"a*b", "-g", "aab", 1, 3},
      // an inline (?-g) makes what follows lazy
      {"a+(?-g)a+", "", "aaaa", 1, 4},
      {"(?-g)a+a+", "", "aaaa", 1, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

}  // namespace
}  // namespace morvane::test
