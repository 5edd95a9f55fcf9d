// Repeats of complex operands: the star, plus and option shapes and counted
// loops, greedy and lazy, nested, and the limit of ten nested loops.
#include <gtest/gtest.h>

#include <string>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Loop, MatchesAsTheTable) {
  const MatchCase rows[] = {
      // greedy star, plus and option shapes
      {"(ab)*", "", "ababx", 1, 4, {{3, "ab"}}},
      {"(ab)*", "", "x", 1, 0, {Unset}},
      {"(ab)+", "", "xabab", 2, 4, {{4, "ab"}}},
      {"(ab)?c", "", "abc", 1, 3, {{1, "ab"}}},
      {"(ab)?c", "", "c", 1, 1, {Unset}},
      {"(a|b)*c", "", "ababc", 1, 5, {{4, "b"}}},
      {"(a|ab)*c", "", "abac", 1, 4, {{3, "a"}}},
      {"(ab|a)*b", "", "abab", 1, 4, {{3, "a"}}},
      {"x(ab)*y", "", "xababy", 1, 6},
      {".*a", "-s", "bab", 1, 2},
      // lazy forms are counted loops that leave as early as they can
      {"(ab)*?", "", "abab", 1, 0, {Unset}},
      {"(ab)+?", "", "xabab", 2, 2},
      {"(ab)??c", "", "abc", 1, 3, {{1, "ab"}}},
      {"(ab)*?c", "", "ababc", 1, 5, {{3, "ab"}}},
      {"(a|b)*?b", "", "aab", 1, 3, {{2, "a"}}},
      {"(ab)*", "-g", "abab", 1, 0},
      // counted loops
      {"(a){2,3}", "", "aaaa", 1, 3, {{3, "a"}}},
      {"(a){2,3}?", "", "aaaa", 1, 2, {{2, "a"}}},
      {"(a){2,3}", "-g", "aaaa", 1, 2},
      {"(ab){2}", "", "ababab", 1, 4, {{3, "ab"}}},
      {"(ab){2,}", "", "abababab", 1, 8},
      {"(ab){2,}?", "", "abababab", 1, 4},
      {"(ab){0}c", "", "abc", 3, 1, {Unset}},
      {"(ab){3}", "", "ababx", NoMatch, 0},
      {"(a|b){0,2}c", "", "ababc", 3, 3},
      {"(a|ab){1,2}c", "", "abc", 1, 3, {{1, "ab"}}},
      {"(x|xy){2,3}z", "", "xyxyz", 1, 5},
      {"(bb?)+?ab|bb", "", "bbb", 1, 2},
      {"((a){1,2}?b){2}", "", "abab", 1, 4, {{3, "ab"}, {3, "a"}}},
      {"(a){0,2}b", "", "aaab", 2, 3},
      {"(a){1,2}b", "", "b", NoMatch, 0},
      {".{2,3}c", "-s", "abcc", 1, 4},
      // loops inside loops each count their own passes
      {"((ab){2})+", "", "ababababab", 1, 8},
      {"((a|b){2}c)+", "", "abcbacx", 1, 6, {{4, "bac"}, {5, "a"}}},
      {"((a)|b){2}((c){1,2}d){2}", "", "abcdccd", 1, 7, {{2, "b"}, {1, "a"}, {5, "ccd"}, {6, "c"}}},
      {"(a(b){2,}){2}", "", "abbabbbx", 1, 7, {{4, "abbb"}, {7, "b"}}},
      // what follows a loop sees the enclosing loop's counter again
      {"((a){2}b){2}", "", "aabaab", 1, 6},
      {"((a){2}b){2}", "", "aabab", NoMatch, 0},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

// count groups nested inside each other around 'a', each closed by
// quantifier: (((a){1}){1})... for "{1}".
std::string Nested(int count, std::string_view quantifier = "{1}") {
  std::string pattern(static_cast<std::size_t>(count), '(');
  pattern += "a";
  for (int i = 0; i < count; ++i) {
    pattern += ')';
    pattern += quantifier;
  }
  return pattern;
}

std::string NestedLoops(int count) { return Nested(count); }

TEST(Loop, TenNestedLoopsMatch) {
  ExpectMatch({NestedLoops(10), "", "xa", 2, 1, {{2, "a"}, {2, "a"}}});
  ExpectMatch({NestedLoops(1), "", "a", 1, 1});
}

TEST(Loop, AnEleventhNestedLoopRaises1014) {
  TPattern pattern;
  const std::string eleven = NestedLoops(11);
  pattern.SetExpression(eleven);
  ExpectError([&] { pattern.Exec("xa"); }, 1014, "TPattern(exec): Loop Stack Exceeded");
  EXPECT_EQ(pattern.LastError(), 1014);
  // Only a loop entry that is reached raises: no position here can start a match.
  EXPECT_FALSE(pattern.Exec("xyz"));
  // The object stays usable.
  pattern.SetExpression(NestedLoops(10));
  EXPECT_TRUE(pattern.Exec("a"));
}

TEST(Loop, OnlyCountedLoopsCountTowardsTheLimit) {
  // Greedy "+" and "?" on groups are built from choices, not counted loops.
  ExpectMatch({Nested(12, "+"), "", "aa", 1, 2});
  ExpectMatch({Nested(12, "?"), "", "a", 1, 1});
  // Lazy "+" is a counted loop: eleven of them nest too deep.
  TPattern pattern;
  pattern.SetExpression(Nested(11, "+?"));
  ExpectError([&] { pattern.Exec("a"); }, 1014, "TPattern(exec): Loop Stack Exceeded");
  pattern.SetExpression(Nested(10, "+?"));
  EXPECT_TRUE(pattern.Exec("a"));
}

TEST(Loop, LoopsInSequenceDoNotAddUp) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "(a){1}";
  ExpectMatch({twelve, "", "aaaaaaaaaaaa", 1, 12, {{1, "a"}, {2, "a"}, {3, "a"}}});
  // Ten levels deep, then two more loops after leaving each of them.
  const std::string deep = NestedLoops(10) + "(b){1}(c){1,2}";
  ExpectMatch({deep, "", "abcc", 1, 4});
}

}  // namespace
}  // namespace morvane::test
