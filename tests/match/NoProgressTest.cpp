// Repeats whose passes can consume nothing: a back reference to an empty group
// inside a repeated group, or repeated on its own. Each such search ends at
// once. A pass of a complex repeat that ends where it began ends the
// repetition (keeping that pass's captures, also below a loop's minimum), and a
// simple repeat of an empty back reference makes its one attempt.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(NoProgress, RepeatedGroupsMatchAsTheTable) {
  const MatchCase rows[] = {
      // star shape: the empty pass at the end is the last one, with its captures
      {R"(((a?)\2)*)", "", "aa", 1, 2, {{3, ""}, {3, ""}}},
      {R"(((a?)\2)*)", "", "aaa", 1, 2, {{3, ""}, {3, ""}}},
      {R"(((a?)\2)*)", "", "b", 1, 0, {{1, ""}, {1, ""}}},
      {R"(((a?)\2)*b)", "", "aab", 1, 3, {{3, ""}, {3, ""}}},
      {R"(((a?)\2)*b)", "", "aaab", 2, 3},
      {R"((a?)(\1)*b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      {R"((a?)(\1)*b)", "", "ab", 1, 2, {{1, "a"}, Unset}},
      {R"((a?)(\1)*b)", "", "aaab", 1, 4, {{1, "a"}, {3, "a"}}},
      // plus shape: the first pass is the empty one
      {R"(((a?)\2)+b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      {R"(((a?)\2)+b)", "", "aab", 1, 3, {{3, ""}, {3, ""}}},
      {R"((a?)(\1)+b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      // counted loops end on an empty pass even below their minimum
      {R"(((a?)\2){2,3}b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      {R"(((a?)\2){2,3}b)", "", "aab", 1, 3, {{3, ""}, {3, ""}}},
      {R"((a?)(\1){2,5}b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      {R"((a?)(\1){2,5}b)", "", "ab", 2, 1, {{2, ""}, {2, ""}}},
      {R"((a?)(\1){3}b)", "", "b", 1, 1},
      {R"((a?)(\1){99999999}b)", "", "b", 1, 1},
      // lazy loops: leaving first needs no pass; a minimum of one makes the empty pass
      {R"((a?)(\1)*?b)", "", "b", 1, 1, {{1, ""}, Unset}},
      {R"((a?)(\1)+?b)", "", "b", 1, 1, {{1, ""}, {1, ""}}},
      {R"(((a?)\2)+?b)", "", "aab", 1, 3},
      // with g off every repeat is lazy
      {R"(((a?)\2)*b)", "-g", "aab", 1, 3},
      // loops inside loops
      {R"((((a?)\3)+)*)", "", "b", 1, 0, {{1, ""}}},
      {R"((((a?)\3)+)*)", "", "aab", 1, 2, {{3, ""}, {3, ""}, {3, ""}}},
      {R"((((a?)\3){1,2}){2,})", "", "aab", 1, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(NoProgress, RepeatedEmptyBackReferenceMatchesAsTheTable) {
  const MatchCase rows[] = {
      {R"((a*)\1*x)", "", "x", 1, 1, {{1, ""}}},
      {R"((a*)\1*x)", "", "aax", 1, 3, {{1, "aa"}}},
      {R"((a*)\1+x)", "", "x", 1, 1, {{1, ""}}},
      {R"((a*)\1*?x)", "", "x", 1, 1},
      {R"((a*)\1+?x)", "", "x", 1, 1},
      {R"((a*)\1{3,}x)", "", "x", 1, 1, {{1, ""}}},
      {R"((a*)\1{3,}x)", "", "aaax", 4, 1, {{4, ""}}},
      {R"((a*)\1{3,}x)", "", "aaaax", 1, 5, {{1, "a"}}},
      {R"((a*)\1{3,}?x)", "", "x", 1, 1},
      {R"((a*)\1{99999999}x)", "", "x", 1, 1},
      {R"((a*)\1{99999999}x)", "", "ax", 2, 1},
      {R"((a*)\1*x)", "i", "X", 1, 1},
      {R"((a*)\1*)", "", "aaaa", 1, 4, {{1, "aaaa"}}},
      {R"((a*)\1*)", "", "", 1, 0, {{1, ""}}},
      {R"((a*)\1*)", "-g", "aa", 1, 0},
      {R"((a*)b\1*c)", "", "bc", 1, 2},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

// Each pattern beside one without its empty repeats: the two find the same.
TEST(NoProgress, MatchesLikeThePatternWithoutEmptyRepeats) {
  struct Pair {
    std::string_view pattern, equivalent;
  };
  const Pair pairs[] = {
      {R"(((a?)\2)*b)", "(aa)*b"},
      {R"(((a?)\2)+b)", "(aa)*b"},
      {R"(((a?)\2){2,3}b)", "(aa){0,3}b"},
      {R"((a?)(\1)*b)", "a*b"},
      {R"((a*)\1*x)", "a*x"},
      {R"((a*)\1*?x)", "a*x"},
  };
  const std::string_view subjects[] = {
      "", "b", "x", "ab", "ax", "aab", "aax", "aaab", "aaax", "aaaab", "xaaaaaaaab", "baab",
  };
  for (const auto& pair : pairs) {
    for (auto subject : subjects) {
      SCOPED_TRACE(std::string(pair.pattern) + " beside " + std::string(pair.equivalent) +
                   " on '" + std::string(subject) + "'");
      TPattern tested, expected;
      tested.SetExpression(pair.pattern);
      expected.SetExpression(pair.equivalent);
      EXPECT_EQ(AllMatches(tested, subject), AllMatches(expected, subject));
    }
  }
}

}  // namespace
}  // namespace morvane::test
