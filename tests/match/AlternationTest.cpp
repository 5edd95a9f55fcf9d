// Alternation order, capturing groups and back references.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Alternation, PrefersAlternativesInPatternOrder) {
  const MatchCase rows[] = {
      {"b|a", "", "xa", 2, 1},
      {"a|ab", "", "ab", 1, 1},
      {"ab|a", "", "ab", 1, 2},
      {"a|b|c", "", "xxc", 3, 1},
      // the leftmost position wins over a better alternative further on
      {"abc|b", "", "abd", 2, 1},
      // empty alternatives match at once
      {"|a", "", "a", 1, 0},
      {"a|", "", "b", 1, 0},
      {"x(|a)y", "", "xay", 1, 3, {{2, "a"}}},
      // the first alternative that lets the rest match
      {"(a|ab)c", "", "abc", 1, 3, {{1, "ab"}}},
      {"(a|ab)(c|bcd)(d*)", "", "abcd", 1, 4, {{1, "a"}, {2, "bcd"}, {5, ""}}},
      {"x(a|b|c)y", "", "xcy", 1, 3, {{2, "c"}}},
      {"(ab|a)(bc|c)", "", "abc", 1, 3, {{1, "ab"}, {3, "c"}}},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Group, CapturesAsTheTable) {
  const MatchCase rows[] = {
      {"()", "", "abc", 1, 0, {{1, ""}}},
      {"((a)b)", "", "ab", 1, 2, {{1, "ab"}, {1, "a"}}},
      {"(a)|(b)", "", "b", 1, 1, {Unset, {1, "b"}}},
      {"(a(b)|c)(d)", "", "cd", 1, 2, {{1, "c"}, Unset, {2, "d"}}},
      {"(a(b)|c)(d)", "", "abd", 1, 3, {{1, "ab"}, {2, "b"}, {3, "d"}}},
      // fourteen groups, numbered by their opening parenthesis
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)", "", "xabcdefghijklmn", 2, 14,
       {{2, "a"}, {3, "b"}, {4, "c"}, {5, "d"}, {6, "e"}, {7, "f"}, {8, "g"},
        {9, "h"}, {10, "i"}, {11, "j"}, {12, "k"}, {13, "l"}, {14, "m"}, {15, "n"}}},
      {"((((((((((((((a))))))))))))))", "", "a", 1, 1,
       {{1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"},
        {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}, {1, "a"}}},
      // a repeated group keeps its last pass; a slot that a later pass does
      // not reach keeps what an earlier pass wrote
      {"(a|b)*", "", "ab", 1, 2, {{2, "b"}}},
      {"(a|(b))+", "", "ab", 1, 2, {{2, "b"}, {2, "b"}}},
      {"(a|(b))+", "", "ba", 1, 2, {{2, "a"}, {1, "b"}}},
      {"(a)*b", "", "b", 1, 1, {Unset}},
      // a pass that is given up takes its captures back with it
      {"((a)|b)*b", "", "ab", 1, 2, {{1, "a"}, {1, "a"}}},
      {"((a)|(b))*", "", "ab", 1, 2, {{2, "b"}, {1, "a"}, {2, "b"}}},
      {"(a(b)?)+c", "", "abac", 1, 4, {{3, "a"}, {2, "b"}}},
      // a group whose attempt failed is put back
      {"(a)x|ab", "", "ab", 1, 2, {Unset}},
      {"(ab)?a", "", "a", 1, 1, {Unset}},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(BackReference, MatchesAsTheTable) {
  const MatchCase rows[] = {
      {R"((a)\1)", "", "aa", 1, 2, {{1, "a"}}},
      {R"((a)\1)", "", "ab", NoMatch, 0},
      {R"((\w+) \1)", "", "say bye bye", 5, 7, {{5, "bye"}}},
      {R"((a)(b)(c)(d)(e)(f)(g)(h)(i)\9)", "", "abcdefghii", 1, 10},
      // \10 is the back reference 1 followed by the digit 0
      {R"((a)\10)", "", "aa0", 1, 3},
      // a back reference to a group that is unset on the path fails
      {R"((a)|b\1)", "", "b", NoMatch, 0},
      {R"(\1(a))", "", "aa", NoMatch, 0},
      {R"((a\1))", "", "aa", NoMatch, 0},
      {R"(\9a)", "", "a", NoMatch, 0},
      // a back reference to an empty group matches the empty text
      {R"((a*)b\1)", "", "b", 1, 1, {{1, ""}}},
      {R"((a*)b\1)", "", "aaba", 2, 3, {{2, "a"}}},
      // the text that the group holds at the time, from its last pass
      {R"((a|b)*\1)", "", "abb", 1, 3, {{2, "b"}}},
      {R"((\d)+-\1)", "", "123-3", 1, 5, {{3, "3"}}},
      // in a later pass the group's start moves before its end does: the
      // back reference then holds the empty text
      {R"((a|b\1)+)", "", "aba", 1, 3, {{3, "a"}}},
      {R"((x(ab|c\2))+)", "", "xabxc", 1, 5, {{4, "xc"}, {5, "c"}}},
      {R"((x(ab|c\2*))+)", "", "xabxc", 1, 5, {{4, "xc"}, {5, "c"}}},
      {R"((x(ab|c\2+?))+d)", "", "xabxcd", 1, 6},
      // a back reference stops at the subject end
      {R"((ab)\1)", "", "aba", NoMatch, 0},
      {R"((ab)\1)", "", "xabab", 2, 4},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

}  // namespace
}  // namespace morvane::test
