// The lazy DFA on the Linear path: the patterns and settings it answers for,
// those it leaves to the linear matcher, and that it gives up when its cache
// thrashes; the answers are the backtracker's whichever matcher gives them
// (the match tables run every row each way, MatchTable.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LinearEngines.h"
#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

using TPath = TPattern::TSearchPath;

// What the DFA did with one whole search sequence on the Linear path.
TDfaCounts CountsOf(const test::Setup& setup, std::string_view pattern, std::string_view subject,
                    std::string_view modifiers = "") {
  TPattern p;
  ApplyModifiers(p, modifiers);
  if (setup) setup(p);
  p.SetSearchPath(TPath::Linear);
  p.SetExpression(pattern);
  const TDfaCounts before = DfaCounts();
  try {
    for (bool found = p.Exec(subject); found; found = p.ExecNext()) {
    }
  } catch (const EPattern&) {  // 1014 of a loop nested too deep
  }
  const TDfaCounts after = DfaCounts();
  return {after.answered - before.answered, after.gave_up - before.gave_up, after.not_taken - before.not_taken};
}

std::string Nested(int loops) {
  std::string pattern = "a";
  for (int i = 0; i < loops; ++i) pattern = "(" + pattern + "){1}";
  return pattern;
}

// Every setting reaches the DFA: each row must match as the table says on
// every path, and the DFA must have answered it.
TEST(Dfa, HonoursEverySetting) {
  const auto words = [](TPattern& p) { p.SetWordCharList("abc\xe0"); };
  const auto breaks = [](TPattern& p) {
    p.SetLineBreakList(";");
    p.SetLinePairedSeparator("");
  };
  const auto pair_only = [](TPattern& p) { p.SetLineBreakList(""); };
  const auto no_breaks = [](TPattern& p) {
    p.SetLineBreakList("");
    p.SetLinePairedSeparator("");
  };
  const auto pair_ab = [](TPattern& p) {
    p.SetLinePairedSeparator("ab");
    p.SetLineBreakList("ab");
  };
  const auto pair_ab_only = [](TPattern& p) {
    p.SetLinePairedSeparator("ab");
    p.SetLineBreakList("");
  };
  const auto upper = [](TPattern& p) { p.SetCaseFlip([](unsigned char c) -> unsigned char { return c == 'q' ? 'Z' : c; }); };
  const struct {
    MatchCase row;
    test::Setup setup;
  } rows[] = {
      // the word list shapes \b, \B and \w
      {{"\\bb\\w*", "", "xab bca", 5, 3}, words},
      {{"\\Bc", "", "c ac", 4, 1}, words},
      {{"\\b\xe0", "", "a\xe0 \xe0", 4, 1}, words},
      // the line breaks shape ^, $ and '.' without s
      {{"^b", "m", "ab;b", 4, 1}, breaks},
      {{"a$", "m", "ba;", 2, 1}, breaks},
      {{"a.c", "-s", "a;cabc", 4, 3}, breaks},
      // the paired separator: '.' does not split it, '^' and '$' not inside it
      {{".", "-s", "\r\nx", 2, 1}, pair_only},
      {{".", "-s", "\r\nx", 1, 1}, no_breaks},
      {{"x.", "-s", "xabxc", 4, 2}, pair_ab_only},
      {{".b", "-s", "abcb", 3, 2}, pair_ab_only},
      {{"^b", "m", "xab", NoMatch, 0}, pair_ab},
      {{"x$", "m", "xab", 1, 1}, pair_ab},
      {{"$", "m", "xab", 2, 0}, pair_ab},
      // case folding through the case inversion given
      {{"q+", "i", "xZqZy", 2, 3}, upper},
      {{"[q]", "i", "xZ", 2, 1}, upper},
      // modifiers inside the pattern
      {{"a(?i)b", "", "aBab", 1, 2}, {}},
      {{"(?s)a.b", "-s", "a\nb", 1, 3}, {}},
      {{"(?m)^b", "", "a\nb", 3, 1}, {}},
      {{"(?-g)a+", "", "aaa", 1, 1}, {}},
      // anchors at the subject's edges
      {{"\\Aab|b\\Z", "", "abab", 1, 2}, {}},
      {{"a\\x00", "", "aab", NoMatch, 0}, {}},
  };
  for (const auto& [row, setup] : rows) {
    SCOPED_TRACE(Printable(row.pattern) + " on " + Printable(row.subject));
    ExpectMatch(row, setup);
    TDfaCounts counts = CountsOf(setup, row.pattern, row.subject, row.modifiers);
    EXPECT_GT(counts.answered, 0);
    EXPECT_EQ(counts.not_taken + counts.gave_up, 0);
  }
}

// Passes that consume nothing (an empty text inside a repeat) end the
// repetition as the backtracker ends it; the DFA's backward pass must still
// find where such a match begins.
TEST(Dfa, EmptyPassesAtTheEnd) {
  const MatchCase rows[] = {
      {"(b|\\x00){2}", "", "ab", 2, 1, {{3, ""}}},
      {"(a\\x00|b){2}", "", "ba", 1, 2, {{2, "a"}}},
      {"(\\x00|\xb8+.|1){2}?", "", "x\xb8\xc0", 2, 2, {{4, ""}}},
      {"(a|\\x00)+", "", "aa", 1, 2, {{3, ""}}},
      {"(a|\\x{})*b?$", "", "ba", 2, 1, {{3, ""}}},
      {"((a|\\x00)+){3}", "", "a", 1, 1},
  };
  for (const MatchCase& row : rows) {
    SCOPED_TRACE(Printable(row.pattern));
    ExpectMatch(row);
    EXPECT_GT(CountsOf({}, row.pattern, row.subject, row.modifiers).answered, 0);
  }
}

// What the DFA leaves to the linear matcher, which gives the same answers:
// loops nested past ten deep, and line ends that the paired separator would
// make depend on the byte after next.
TEST(Dfa, LeavesToTheLinearMatcher) {
  const auto head_no_break = [](TPattern& p) {
    p.SetLinePairedSeparator("ab");
    p.SetLineBreakList("b");
  };
  const auto tail_no_break = [](TPattern& p) {
    p.SetLinePairedSeparator("ab");
    p.SetLineBreakList("a");
  };
  const std::string eleven = Nested(11);
  const struct {
    MatchCase row;
    test::Setup setup;
  } rows[] = {
      {{eleven, "", "xa", NoMatch, 0}, {}},
      {{"x$", "m", "xabxa", 1, 1}, head_no_break},
      {{"^x", "m", "abxbx", 3, 1}, tail_no_break},
  };
  for (const auto& [row, setup] : rows) {
    SCOPED_TRACE(Printable(row.pattern));
    if (row.pattern != eleven) ExpectMatch(row, setup);  // 1014, as SearchPathTest shows
    EXPECT_GT(CountsOf(setup, row.pattern, row.subject, row.modifiers).not_taken, 0);
  }
  // The same settings without the line anchors are for the DFA.
  EXPECT_EQ(CountsOf(head_no_break, "x.", "xaxb").not_taken, 0);
  EXPECT_EQ(CountsOf({}, Nested(10), "xa").not_taken, 0);
}

// A pattern that tells apart the last twenty bytes has more states than the
// cache holds: the DFA gives up once, and the linear matcher answers that
// search and the ones after it on the same subject.
TEST(Dfa, GivesUpWhenItsCacheThrashes) {
  std::string subject(100'000, 'a');
  std::uint64_t state = 12345;
  for (char& c : subject) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    if ((state >> 33) & 1) c = 'b';
  }
  subject += "c";
  const std::string pattern = "^(a|b)*a(a|b){20}c";
  TDfaCounts counts = CountsOf({}, pattern, subject);
  EXPECT_GE(counts.gave_up, 1);
  EXPECT_EQ(counts.answered, 0);
  auto groups = [&](TPath path) {
    TPattern p;
    p.SetSearchPath(path);
    p.SetExpression(pattern);
    std::vector<std::int32_t> found;
    for (bool hit = p.Exec(subject); hit; hit = p.ExecNext())
      for (int g = 0; g < 3; ++g) found.insert(found.end(), {p.GroupOffset(g), p.GroupLength(g)});
    return found;
  };
  EXPECT_EQ(groups(TPath::Linear), groups(TPath::Backtracking));
  // The same pattern on a subject that needs few states: the DFA answers.
  EXPECT_EQ(CountsOf({}, pattern, std::string(5000, 'a') + "c").gave_up, 0);
}

// Long matches whose groups the backtracker cannot find within its budget
// over the span: the linear matcher finds them there.
TEST(Dfa, GroupsPastTheBacktrackersBudget) {
  const std::string subject = std::string(22, 'a') + "x";
  TPattern backtracking;
  backtracking.SetSearchPath(TPath::Backtracking);
  backtracking.SetMatchLimit(0);
  backtracking.SetExpression("((a+)+b|(a)+)");
  ASSERT_TRUE(backtracking.Exec(subject));
  TPattern linear;
  linear.SetSearchPath(TPath::Linear);
  linear.SetExpression("((a+)+b|(a)+)");
  ASSERT_TRUE(linear.Exec(subject));
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(linear.GroupOffset(g), backtracking.GroupOffset(g)) << g;
    EXPECT_EQ(linear.GroupLength(g), backtracking.GroupLength(g)) << g;
  }
  EXPECT_EQ(linear.GroupLength(0), 22);
  EXPECT_EQ(linear.GroupOffset(3), 22);
}

// The DFA spends a step for each byte it reads on the search's meter: a
// limit well inside the subject ends the search there, with the DFA and not
// a fallback doing the reading.
TEST(Dfa, SpendsItsStepsOnTheSearchMeter) {
  const std::string subject = std::string(1'000'000, 'a') + "!b";
  for (std::int64_t limit : {std::int64_t{5'000}, std::int64_t{300'000}}) {
    TPattern p;
    p.SetSearchPath(TPath::Linear);
    p.SetExpression("(a|aa)+b");
    p.SetSearchStepLimit(limit);
    const TDfaCounts before = DfaCounts();
    ExpectError([&] { p.Exec(subject); }, 1019, "TPattern(exec): Search Step Limit Exceeded");
    EXPECT_EQ(DfaCounts().gave_up, before.gave_up);
    EXPECT_EQ(DfaCounts().not_taken, before.not_taken);
    p.SetSearchStepLimit(2'000'000);
    EXPECT_FALSE(p.Exec(subject));
  }
}

}  // namespace
}  // namespace morvane::test
