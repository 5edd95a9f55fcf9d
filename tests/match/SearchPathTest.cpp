// The search path: which patterns the linear matcher takes (LinearTime),
// error 1018 when Linear is asked of one it does not, and Automatic, which
// starts with the backtracker and hands over to the linear matcher when a
// search backtracks too much: the same answers on every path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LinearEngines.h"
#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

using TPath = TPattern::TSearchPath;

constexpr std::string_view NeedsBacktracking = "TPattern(exec): Pattern Needs The Backtracking Matcher";

std::string Nested(int loops) {
  std::string pattern = "a";
  for (int i = 0; i < loops; ++i) pattern = "(" + pattern + "){1}";
  return pattern;
}

TEST(SearchPath, AutomaticByDefault) {
  TPattern pattern;
  EXPECT_EQ(pattern.SearchPath(), TPath::Automatic);
  pattern.SetSearchPath(TPath::Linear);
  EXPECT_EQ(pattern.SearchPath(), TPath::Linear);
}

TEST(SearchPath, LinearTimeIsFalseOnlyForBackReferences) {
  const struct {
    std::string pattern;
    bool linear;
  } rows[] = {
      {"abc", true},
      {"(a|aa)+b", true},
      {"(?i)href=(\"|#39|)(http://|www.)([a-z.]+)", true},
      {"(.*?)</script>", true},
      {"\\bfoo\\b|^x$", true},
      // back references
      {"(a)\\1", false},
      {"a\\2", false},
      {"(ab)\\1*", false},
      // the zero character, an empty text, inside a complex repeat
      {"\\x00", true},
      {"(\\x00)*", true},
      {"(a|\\x{})+", true},
      {"(a){2}\\x00", true},
      // counted loops nested ten deep, and eleven
      {Nested(10), true},
      {Nested(11), true},
      // counted repeats of any size, and inside each other
      {"a{5000}", true},
      {"^.{1,2500}", true},
      {"(a|b){1,1000}", true},
      {"((a|b){1,100}){1,100}", true},
  };
  for (const auto& row : rows) {
    for (TPath path : {TPath::Automatic, TPath::Linear, TPath::Backtracking}) {
      TPattern pattern;
      pattern.SetSearchPath(path);
      pattern.SetExpression(row.pattern);
      EXPECT_EQ(pattern.LinearTime(), row.linear && path != TPath::Backtracking) << row.pattern;
    }
  }
}

// The groups of every match of a subject on one path, or the error that ended the search.
std::vector<std::vector<std::int32_t>> Sequence(TPath path, const std::string& text, const std::string& subject) {
  TPattern pattern;
  pattern.SetSearchPath(path);
  pattern.SetMatchLimit(0);
  pattern.SetExpression(text);
  std::vector<std::vector<std::int32_t>> matches;
  auto groups = [&](std::int32_t error) {
    std::vector<std::int32_t> all{error};
    for (int g = 0; g < 15; ++g) {
      all.push_back(pattern.GroupOffset(g));
      all.push_back(pattern.GroupLength(g));
    }
    matches.push_back(all);
  };
  try {
    for (bool found = pattern.Exec(subject); found; found = pattern.ExecNext()) groups(0);
  } catch (const EPattern& e) {
    groups(e.Code());
  }
  return matches;
}

// Counted repeats that unroll into thousands of states, and millions when
// nested: the linear path keeps only those it reaches, and the Linear rows
// of the match tables take each of its ways.
TEST(SearchPath, LargeCountedRepeatsTakeTheLinearPath) {
  auto ab = [](int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += i % 3 == 0 ? "a" : "b";
    return text;
  };
  const struct {
    std::string pattern;
    std::string subject;
    std::int32_t length;  // of the first match
  } rows[] = {
      {"^.{1,2500}", std::string(3000, 'x'), 2500},
      {"a{5000}", std::string(4999, 'a') + "b" + std::string(5001, 'a'), 5000},
      {"(a|b){1,1000}", ab(1500), 1000},
      {"((a|b){1,100}){1,100}c", ab(300) + "c", 301},
      // past the linear matcher's table of 2^17 states, which it clears and rebuilds twice
      {"(((a|b){1,40}){1,40}){1,40}c", ab(40) + "c", 41},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    const auto want = Sequence(TPath::Backtracking, row.pattern, row.subject);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(want[0][0], 0);
    EXPECT_EQ(want[0][2], row.length);
    EXPECT_EQ(Sequence(TPath::Linear, row.pattern, row.subject), want);
    SetLinearEngines(TLinearEngines::PikeVmOnly);
    EXPECT_EQ(Sequence(TPath::Linear, row.pattern, row.subject), want) << "the Pike VM alone";
    SetLinearEngines(TLinearEngines::DfaFirst);
    EXPECT_EQ(Sequence(TPath::Automatic, row.pattern, row.subject), want);
  }
}

// An eleventh nested loop raises 1014 on the linear path where the
// backtracker reaches it, and only there: a path before it that matches
// wins, and one after it is never reached.
TEST(SearchPath, LinearPathRaises1014WhereTheBacktrackerDoes) {
  const std::string eleven = Nested(11);
  const struct {
    std::string pattern;
    std::string subject;
  } rows[] = {
      {eleven, "xa"},
      {eleven, "xyz"},
      {"b|" + eleven, "xab"},
      {"ab|" + eleven, "xab"},
      {"(c|" + eleven + ")", "xcac"},
      {"(b|a" + eleven + ")+", "bbaab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern + " on " + row.subject);
    const auto want = Sequence(TPath::Backtracking, row.pattern, row.subject);
    EXPECT_EQ(Sequence(TPath::Linear, row.pattern, row.subject), want);
    EXPECT_EQ(Sequence(TPath::Automatic, row.pattern, row.subject), want);
  }
  EXPECT_EQ(Sequence(TPath::Linear, eleven, "xa").back()[0], 1014);
  EXPECT_EQ(Sequence(TPath::Linear, "ab|" + eleven, "xab").back()[0], 0);
}

TEST(SearchPath, LinearTimeCompilesAndRaisesItsErrors) {
  TPattern pattern;
  pattern.SetExpression("a)");
  ExpectError([&] { pattern.LinearTime(); }, 104, "TPattern(comp): ParseReg Unmatched () (pos 1)", 1);
  pattern.SetExpression("a");
  EXPECT_TRUE(pattern.LinearTime());
  EXPECT_FALSE(pattern.Program().empty());
}

TEST(SearchPath, LinearRaises1018ForAPatternItDoesNotTake) {
  TPattern pattern;
  pattern.SetSearchPath(TPath::Linear);
  pattern.SetExpression("(a)\\1");
  ExpectError([&] { pattern.Exec("aa"); }, 1018, NeedsBacktracking);
  EXPECT_EQ(pattern.LastError(), 1018);
  EXPECT_EQ(pattern.GroupOffset(0), -1);
  ExpectError([&] { pattern.ExecPos(5); }, 1018, NeedsBacktracking);  // before the offset is looked at
  // The object stays usable on the other paths.
  pattern.SetSearchPath(TPath::Automatic);
  ASSERT_TRUE(pattern.Exec("xaa"));
  EXPECT_EQ(pattern.GroupOffset(0), 2);
}

// Searches that backtrack without end on a subject short enough for the
// backtracker to settle when nothing bounds it: Automatic hands over to the
// linear matcher and still gives the backtracker's answers, groups included,
// along the whole ExecNext chain.
TEST(SearchPath, AutomaticHandsOverWithTheSameAnswers) {
  const struct {
    std::string pattern;
    std::string subject;
  } rows[] = {
      {"(a+)+b", std::string(18, 'a') + "c aab ab"},
      {"(a|aa)+b", std::string(30, 'a') + "!b aab"},
      {"(x+x+)+y", std::string(16, 'x') + " xxy xy"},
      {"^(\\w+\\s?)*$", std::string(18, 'w') + "!"},
      {"((a)|(b)|(ab))*c", "ababababababababababababab" + std::string(1, 'c') + "abc"},
      {"(.*a){4}b", std::string(40, 'a') + "b ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    auto sequence = [&](TPath path) {
      TPattern pattern;
      pattern.SetSearchPath(path);
      pattern.SetMatchLimit(0);
      pattern.SetExpression(row.pattern);
      std::vector<std::vector<std::int32_t>> matches;
      for (bool found = pattern.Exec(row.subject); found; found = pattern.ExecNext()) {
        std::vector<std::int32_t> groups;
        for (int g = 0; g < 15; ++g) {
          groups.push_back(pattern.GroupOffset(g));
          groups.push_back(pattern.GroupLength(g));
        }
        matches.push_back(groups);
      }
      return matches;
    };
    const auto want = sequence(TPath::Backtracking);
    EXPECT_EQ(sequence(TPath::Automatic), want);
    EXPECT_EQ(sequence(TPath::Linear), want);
  }
}

// A subject on which Automatic's backtracker spends its budget hands only
// that subject to the linear matcher: the next one starts with the
// backtracker again. The step limit tells them apart, the second subject
// costing the backtracker a run scanned at once, the linear matcher a step a
// byte.
TEST(SearchPath, AutomaticStartsEachSubjectWithTheBacktracker) {
  TPattern pattern;
  pattern.SetExpression("a*a*a*a*a*a*b|x.*z");
  EXPECT_FALSE(pattern.Exec(std::string(40, 'a') + "c"));  // spends the budget
  pattern.SetSearchStepLimit(10'000);
  ASSERT_TRUE(pattern.Exec("x" + std::string(20'000, 'q') + "z"));
  EXPECT_EQ(pattern.GroupLength(0), 20'002);
}

// Automatic's budget belongs to the subject, not to one search of it: a
// subject of many matches, each search of which backtracks well within a
// search's budget, hands the rest of its ExecNext chain to the linear path
// (where the DFA answers) once all of them together have spent it, with
// the same answers. A second subject starts with the backtracker again.
TEST(SearchPath, AutomaticSpendsOneBudgetPerSubject) {
  std::string subject;
  for (int i = 0; i < 60; ++i) subject += std::string(12, 'a') + "!";
  auto sequence = [&](TPath path, std::int64_t* dfa_answers) {
    TPattern pattern;
    pattern.SetSearchPath(path);
    pattern.SetMatchLimit(0);
    pattern.SetExpression("((a|aa)+b)?");
    std::vector<std::int32_t> matches;
    const std::int64_t before = DfaCounts().answered;
    for (bool found = pattern.Exec(subject); found; found = pattern.ExecNext()) {
      matches.push_back(pattern.GroupOffset(0));
      matches.push_back(pattern.GroupLength(0));
    }
    if (dfa_answers != nullptr) *dfa_answers = DfaCounts().answered - before;
    // Another subject, whose first search the backtracker answers.
    const std::int64_t again = DfaCounts().answered;
    EXPECT_TRUE(pattern.Exec("aab"));
    EXPECT_EQ(pattern.GroupLength(0), 3);
    EXPECT_EQ(DfaCounts().answered, again);
    return matches;
  };
  std::int64_t dfa_answers = 0;
  const auto want = sequence(TPath::Backtracking, nullptr);
  ASSERT_EQ(want.size(), 2 * (subject.size() + 1));  // an empty match at every position
  EXPECT_EQ(sequence(TPath::Automatic, &dfa_answers), want);
  EXPECT_GT(dfa_answers, 0);
  EXPECT_LT(dfa_answers, static_cast<std::int64_t>(subject.size()));  // the backtracker answered the first
}

}  // namespace
}  // namespace morvane::test
