// Anchors of the subject and of lines, the carriage return and line feed pair,
// word edges, and "." without modifier s.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Anchor, MatchesAsTheTable) {
  const MatchCase rows[] = {
      // subject anchors
      {"^a", "", "aa", 1, 1},
      {"^a", "", "ba", NoMatch, 0},
      {"a$", "", "aba", 3, 1},
      {"a$", "", "ab", NoMatch, 0},
      {"$", "", "ab", 3, 0},
      {"^$", "", "", 1, 0},
      {R"(\Aa)", "", "aa", 1, 1},
      {R"(a\Z)", "", "aa", 2, 1},
      // two top-level alternatives: the search is not tied to the start
      {"^a|b", "", "cb", 2, 1},
      // without m the anchors ignore line separators
      {"^b", "", "a\r\nb", NoMatch, 0},
      {"a$", "", "a\r\nb", NoMatch, 0},
      // multi-line anchors
      {"^b", "m", "a\r\nb", 4, 1},
      {"^b", "m", "a\nb", 3, 1},
      {"^b", "m", "a\rb", 3, 1},
      {"a$", "m", "a\r\nb", 1, 1},
      {"a$", "m", "ba", 2, 1},
      {"^a", "m", "a", 1, 1},
      // \A and \Z stay subject anchors under m
      {R"(\Ab)", "m", "a\nb", NoMatch, 0},
      {R"(a\Z)", "m", "a\r\nb", NoMatch, 0},
      // "^" and "$" inside a line, and a line made only of its separator
      {"^$", "m", "a\r\n\r\nb", 4, 0},
      {"a^", "m", "ab", NoMatch, 0},
      {R"(a$\r\n^b)", "m", "a\r\nb", 1, 4},
      // an inline (?m) compiles the anchors that follow it as line anchors
      {"(?m)^b", "", "a\nb", 3, 1},
      {"^b(?m)", "", "a\nb", NoMatch, 0},
      // word edges: the subject's start and end count as non-word characters
      {R"(\bfoo\b)", "", "foo", 1, 3},
      {R"(\bfoo\b)", "", "afoo", NoMatch, 0},
      {R"(\bfoo\b)", "", "a foo", 3, 3},
      {R"(\bfoo\b)", "", "foo_", NoMatch, 0},
      {R"(\bfoo\b)", "", "foo-", 1, 3},
      {R"(\Boo)", "", "foo", 2, 2},
      {R"(\B)", "", "", 1, 0},
      {R"(\b)", "", "", NoMatch, 0},
      {R"(\b)", "", "  ", NoMatch, 0},
      {R"(\B)", "", "a", NoMatch, 0},
      {R"(a\b)", "", "a\xE0", 1, 1},
      // "." without s matches no line separator, nor the head of a pair
      {"a.b", "", "a\nb", 1, 3},
      {"a.b", "-s", "a\nb", NoMatch, 0},
      {"a.b", "-s", "a\rb", NoMatch, 0},
      {"a.b", "-s", "axb", 1, 3},
      {".", "-s", "\r\n", NoMatch, 0},
      {".*", "-s", "ab\ncd", 1, 2},
      {".+", "-s", "\nab\r", 2, 2},
      {"a.{2}", "-s", "a\nbcabc", 5, 3},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

TEST(Anchor, FindsEveryPlaceInOrder) {
  const SequenceCase rows[] = {
      // a start anchor is tried once, at the subject start only
      {"^a", "", "aa", {{1, 1}}},
      {"$", "", "ab", {{3, 0}}},
      // multi-line: never between the carriage return and the line feed
      {"$", "m", "a\r\nb", {{2, 0}, {5, 0}}},
      {"^", "m", "a\r\nb", {{1, 0}, {4, 0}}},
      // a line feed and then a carriage return are two separators
      {"^", "m", "a\n\rb", {{1, 0}, {3, 0}, {4, 0}}},
      {"$", "m", "a\n\rb", {{2, 0}, {3, 0}, {5, 0}}},
      // separators at the subject's ends
      {"^", "m", "\n", {{1, 0}, {2, 0}}},
      {"$", "m", "\n", {{1, 0}, {2, 0}}},
      {"^", "m", "\r\n", {{1, 0}, {3, 0}}},
      {"$", "m", "\r\n", {{1, 0}, {3, 0}}},
      {"$", "m", "\r", {{1, 0}, {2, 0}}},
      {"^.", "m-s", "ab\r\ncd\ne", {{1, 1}, {5, 1}, {8, 1}}},
      {".$", "m-s", "ab\r\ncd\ne", {{2, 1}, {6, 1}, {8, 1}}},
      // word edges
      {R"(\b)", "", "ab cd", {{1, 0}, {3, 0}, {4, 0}, {6, 0}}},
      {R"(\B)", "", "ab", {{2, 0}}},
      {R"(\b\w+\b)", "", "one, two;three", {{1, 3}, {6, 3}, {10, 5}}},
  };
  for (const auto& row : rows) ExpectSequence(row);
}

TEST(Anchor, FollowsTheObjectsLineSeparators) {
  struct Row {
    std::string_view breaks;  // LineBreakList
    std::string_view paired;  // LinePairedSeparator
    MatchCase match;
  };
  const Row rows[] = {
      // a separator list of its own
      {";", "\r\n", {"^b", "m", "a;b", 3, 1}},
      {";", "\r\n", {"^b", "m", "a\nb", NoMatch, 0}},
      {";", "\r\n", {".", "-s", ";x", 2, 1}},
      // no list, but the pair: only the complete pair separates lines
      {"", "\r\n", {"^b", "m", "a\r\nb", 4, 1}},
      {"", "\r\n", {"^b", "m", "a\nb", NoMatch, 0}},
      {"", "\r\n", {"a$", "m", "a\r\n", 1, 1}},
      {"", "\r\n", {"a$", "m", "a\rb", NoMatch, 0}},
      {"", "\r\n", {".", "-s", "\r\n", 2, 1}},
      {"", "\r\n", {".+", "-s", "\rx", 1, 2}},
      // neither: "^" and "$" fall back to the subject anchors
      {"", "", {"^b", "m", "a\nb", NoMatch, 0}},
      {"", "", {"a$", "m", "a\nb", NoMatch, 0}},
      {"", "", {"^a", "m", "a\nb", 1, 1}},
      // a cleared pair pairs nothing: CR and LF count one by one
      {"\n", "", {"$", "m", "a\r\nb", 3, 0}},
      {"", "", {".", "-s", "\r\n", 1, 1}},
      // a pair of its own
      {"\n", "ab", {"^c", "m", "xabc", 4, 1}},
      {"\n", "ab", {"^b", "m", "xab", NoMatch, 0}},
      {"\n", "ab", {"x$", "m", "xab", 1, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("breaks '" + Printable(row.breaks) + "' pair '" + Printable(row.paired) + "'");
    ExpectMatch(row.match, [&](TPattern& p) {
      p.SetLineBreakList(row.breaks);
      p.SetLinePairedSeparator(row.paired);
    });
  }
}

}  // namespace
}  // namespace morvane::test
