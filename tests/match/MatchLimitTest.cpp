// The runaway guard of the backtracking matcher: MatchLimit bounds the node
// visits of one attempt at one start position, so catastrophic backtracking
// fails with error 1017 while long subjects of cheap attempts and long quick
// matches stay below it. It bounds only the backtracking path: the linear
// path, and Automatic for a pattern that it takes, answer such searches.
#include <gtest/gtest.h>

#include <string>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

constexpr std::string_view LimitMessage = "TPattern(exec): Match Limit Exceeded";

// Sixty 'a's, then a 'b' that the pattern needs but cannot reach: the number
// of ways to split the run into 'a' and 'aa' grows like the Fibonacci numbers.
std::string Unreachable(std::size_t as) { return std::string(as, 'a') + "!b"; }

TEST(MatchLimit, DefaultIsTenMillionVisits) {
  TPattern pattern;
  EXPECT_EQ(pattern.MatchLimit(), 10'000'000);
}

TEST(MatchLimit, CatastrophicBacktrackingRaises1017) {
  TPattern pattern;
  pattern.SetSearchPath(TPattern::TSearchPath::Backtracking);
  pattern.SetExpression("(a|aa)+b");
  ExpectError([&] { pattern.Exec(Unreachable(60)); }, 1017, LimitMessage);
  EXPECT_EQ(pattern.LastError(), 1017);
  // The object stays usable.
  ASSERT_TRUE(pattern.Exec("xaab"));
  EXPECT_EQ(pattern.GroupOffset(0), 2);
  EXPECT_EQ(pattern.GroupLength(0), 3);
}

TEST(MatchLimit, SubjectWithoutTheNeededLiteralMakesNoAttempt) {
  // Every match contains 'b'; a subject without one is refused before any
  // attempt, however badly the attempts would backtrack.
  TPattern pattern;
  pattern.SetExpression("(a|aa)+b");
  EXPECT_FALSE(pattern.Exec(std::string(60, 'a')));
}

TEST(MatchLimit, LongQuickMatchStaysBelowTheDefault) {
  constexpr std::size_t Run = 100'000;  // about ten node visits per character
  TPattern pattern;
  pattern.SetExpression("(a|aa)+b");
  ASSERT_TRUE(pattern.Exec(std::string(Run, 'a') + "b"));
  EXPECT_EQ(pattern.GroupOffset(0), 1);
  EXPECT_EQ(pattern.GroupLength(0), static_cast<std::int32_t>(Run + 1));
}

TEST(MatchLimit, CountsEachStartPositionOnItsOwn) {
  // Every position is tried and each attempt fails after a few visits: far
  // more than the limit in all, far less at any one position.
  constexpr std::size_t Length = 4 * 1024 * 1024;
  const std::string subject(Length, 'a');
  TPattern pattern;
  pattern.SetExpression(".(a|b)c");
  EXPECT_FALSE(pattern.Exec(subject));
}

TEST(MatchLimit, FollowsItsSetting) {
  TPattern pattern;
  pattern.SetSearchPath(TPattern::TSearchPath::Backtracking);
  pattern.SetExpression("(a|aa)+b");
  pattern.SetMatchLimit(1000);
  EXPECT_EQ(pattern.MatchLimit(), 1000);
  ExpectError([&] { pattern.Exec(Unreachable(25)); }, 1017, LimitMessage);
  // No limit: the same search runs to its end.
  pattern.SetMatchLimit(0);
  EXPECT_FALSE(pattern.Exec(Unreachable(25)));
  // A small limit still lets a quick match through.
  pattern.SetMatchLimit(1000);
  EXPECT_TRUE(pattern.Exec("aab"));
}

// The same searches on the other paths: an answer, never 1017, whatever the
// limit; with back references the pattern stays on the backtracker.
TEST(MatchLimit, BoundsOnlyTheBacktrackingPath) {
  for (auto path : {TPattern::TSearchPath::Automatic, TPattern::TSearchPath::Linear}) {
    for (std::int64_t limit : {std::int64_t{1}, std::int64_t{1000}, TPattern::DefaultMatchLimit}) {
      TPattern pattern;
      pattern.SetSearchPath(path);
      pattern.SetMatchLimit(limit);
      pattern.SetExpression("(a|aa)+b");
      EXPECT_FALSE(pattern.Exec(Unreachable(60))) << limit;
      ASSERT_TRUE(pattern.Exec("xaab")) << limit;
      EXPECT_EQ(pattern.GroupOffset(0), 2);
    }
  }
  TPattern automatic;
  automatic.SetMatchLimit(1000);
  automatic.SetExpression("(a|aa)+\\1b");
  ExpectError([&] { automatic.Exec(Unreachable(25)); }, 1017, LimitMessage);
}

}  // namespace
}  // namespace morvane::test
