// The guards of a whole search: SearchStepLimit bounds the steps of one Exec,
// ExecPos or ExecNext over every start position and every matcher it uses
// (error 1019), and a cancel flag set from another thread ends a search that
// is under way (error 1020). Both hold on every search path and in the walk
// that skips over the places where no match can begin: the flag is read
// where the limit is counted (SearchMeterTest.cpp shows when).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/LinearEngines.h"
#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

using TPath = TPattern::TSearchPath;

constexpr std::string_view StepLimitMessage = "TPattern(exec): Search Step Limit Exceeded";
constexpr std::string_view CancelledMessage = "TPattern(exec): Search Cancelled";
constexpr std::int64_t SmallLimit = 200'000;  // far below what any of the slow searches below takes

// One word of 100 KB: the doubled-words pattern tries each of its
// beginnings against each of its ends, at every start.
std::string LongWord() {
  std::string text;
  while (text.size() < 100'000) text += "ab";
  return text;
}

// Subjects that make one pattern slow on one path without any bound of the
// engine's own stopping it first (MatchLimit off, so only the new guards can);
// `matching` is a short subject that it matches.
struct TSlowSearch {
  std::string_view pattern;
  TPath path;
  std::string subject;
  std::string_view matching;
};

std::vector<TSlowSearch> SlowSearches() {
  const std::string runaway = std::string(100'000, 'a') + "bx";  // the cube of the subject
  const std::string unreachable = std::string(1'000'000, 'a') + "!b";
  return {
      {"(\\w+)\\s+\\1", TPath::Backtracking, LongWord(), "xy yy"},
      {"(\\w+)\\s+\\1", TPath::Automatic, LongWord(), "xy yy"},
      {"(.*)\\1x", TPath::Backtracking, runaway, "abcabcx"},
      {"(.*)\\1x", TPath::Automatic, runaway, "abcabcx"},
      {"(a|aa)+b", TPath::Backtracking, unreachable, "aab"},
      {"(a|aa)+b", TPath::Linear, unreachable, "aab"},
      {"(a|aa)+b", TPath::Automatic, unreachable, "aab"},
      {"(.*a){8}b", TPath::Linear, unreachable, "aaaaaaaab"},
      {"(.*a){8}b", TPath::Automatic, unreachable, "aaaaaaaab"},
  };
}

TPattern& Prepare(TPattern& pattern, const TSlowSearch& row) {
  pattern.SetSearchPath(row.path);
  pattern.SetMatchLimit(0);
  pattern.SetExpression(row.pattern);
  return pattern;
}

TEST(SearchBound, NoneByDefault) {
  TPattern pattern;
  EXPECT_EQ(pattern.SearchStepLimit(), 0);
  pattern.SetSearchStepLimit(12345);
  EXPECT_EQ(pattern.SearchStepLimit(), 12345);
}

TEST(SearchBound, StepLimitEndsSlowSearchesOnEveryPath) {
  for (const TSlowSearch& row : SlowSearches()) {
    SCOPED_TRACE(std::string(row.pattern) + " path " + std::to_string(static_cast<int>(row.path)));
    TPattern pattern;
    Prepare(pattern, row).SetSearchStepLimit(SmallLimit);
    ExpectError([&] { pattern.Exec(row.subject); }, 1019, StepLimitMessage);
    EXPECT_EQ(pattern.LastError(), 1019);
    EXPECT_EQ(pattern.GroupOffset(0), -1);
    // The object stays usable.
    pattern.SetSearchStepLimit(0);
    EXPECT_TRUE(pattern.Exec(row.matching));
  }
}

// Automatic counts the steps of its backtracker's budgeted try and of the
// linear matcher that searches again: the least limit under which the linear
// matcher alone answers is not enough for Automatic.
TEST(SearchBound, AutomaticCountsBothMatchers) {
  const std::string subject = std::string(20'000, 'a') + "!b";
  auto raises = [&](TPath path, std::int64_t limit) {
    TPattern pattern;
    pattern.SetSearchPath(path);
    pattern.SetExpression("(a|aa)+b");
    pattern.SetSearchStepLimit(limit);
    try {
      EXPECT_FALSE(pattern.Exec(subject));
    } catch (const EPattern& error) {
      EXPECT_EQ(error.Code(), 1019);
      return true;
    }
    return false;
  };
  std::int64_t enough = std::int64_t{1} << 40;  // the least limit that Linear stays within
  std::int64_t short_of = 0;
  ASSERT_FALSE(raises(TPath::Linear, enough));
  while (enough - short_of > 1) {
    std::int64_t middle = short_of + (enough - short_of) / 2;
    (raises(TPath::Linear, middle) ? short_of : enough) = middle;
  }
  EXPECT_TRUE(raises(TPath::Automatic, enough));
  EXPECT_FALSE(raises(TPath::Automatic, 2 * enough + 1'000'000));
}

// The walk over candidate places spends its steps too: a subject of many
// places that an attempt turns away at once, and one that the scanners skip
// without a place at all.
TEST(SearchBound, StepLimitCountsTheSkippingWalk) {
  const struct {
    std::string_view pattern;
    std::string subject;
  } rows[] = {
      {"ab[0-9]x", std::string(4'000'000, 'a') + std::string(1, 'b')},
      {"a.c", std::string(4'000'000, 'a')},
      {"zq", std::string(16'000'000, 'z')},
      {"\\d+-", std::string(16'000'000, 'x') + "1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    for (TPath path : {TPath::Automatic, TPath::Backtracking, TPath::Linear}) {
      TPattern pattern;
      pattern.SetSearchPath(path);
      pattern.SetExpression(row.pattern);
      EXPECT_FALSE(pattern.Exec(row.subject));
      pattern.SetSearchStepLimit(1000);
      ExpectError([&] { pattern.Exec(row.subject); }, 1019, StepLimitMessage);
    }
  }
}

// A limit that the search does not reach, and a flag that stays false,
// change no answer.
TEST(SearchBound, UnreachedGuardsChangeNoAnswer) {
  const struct {
    std::string_view pattern;
    std::string subject;
  } rows[] = {
      {"(\\w+)\\s+\\1", "one two two three three"},
      {"(a|aa)+b", std::string(22, 'a') + "!b aab ab"},
      {"^(\\w+\\s?)*$", std::string(40, 'w') + " x"},
      {"<a[^>]+href=\"([^\"]+)\"", "<p><a class=x href=\"/one\">1</a><a href=\"/two\">2</a>"},
      {"(?i)(\\d{2,4})[-. ](\\d{2,4})", "tel 123-4567, 89.01 x"},
      {"\\bfoo\\b|^x$", "x\r\nfoo foobar foo"},
  };
  const std::atomic<bool> never{false};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pattern);
    for (TPath path : {TPath::Automatic, TPath::Backtracking, TPath::Linear}) {
      auto sequence = [&](bool guarded) {
        TPattern pattern;
        pattern.SetSearchPath(path);
        pattern.SetExpression(row.pattern);
        if (guarded) {
          pattern.SetSearchStepLimit(100'000'000);
          pattern.SetCancelFlag(&never);
        }
        std::vector<std::int32_t> found;
        if (path == TPath::Linear && !pattern.LinearTime()) return found;
        for (bool hit = pattern.Exec(row.subject); hit; hit = pattern.ExecNext()) {
          for (int g = 0; g < 15; ++g) {
            found.push_back(pattern.GroupOffset(g));
            found.push_back(pattern.GroupLength(g));
          }
        }
        return found;
      };
      EXPECT_EQ(sequence(true), sequence(false));
    }
  }
}

// Each Exec, ExecPos and ExecNext has its own count: a chain of many cheap
// searches passes the limit in all and never in one.
TEST(SearchBound, EachCallCountsOnItsOwn) {
  std::string subject;
  for (int i = 0; i < 5000; ++i) subject += "ab ";
  for (TPath path : {TPath::Automatic, TPath::Backtracking, TPath::Linear}) {
    TPattern pattern;
    pattern.SetSearchPath(path);
    pattern.SetExpression("a(b)");
    pattern.SetSearchStepLimit(200);
    int matches = 0;
    for (bool found = pattern.Exec(subject); found; found = pattern.ExecNext()) ++matches;
    EXPECT_EQ(matches, 5000);
    ASSERT_TRUE(pattern.ExecPos(7));
    EXPECT_EQ(pattern.GroupOffset(0), 7);
  }
}

// A flag already set: the search looks before its first step.
TEST(SearchBound, SetFlagRaises1020AtOnce) {
  const std::atomic<bool> cancelled{true};
  for (TPath path : {TPath::Automatic, TPath::Backtracking, TPath::Linear}) {
    TPattern pattern;
    pattern.SetSearchPath(path);
    pattern.SetExpression("b");
    pattern.SetCancelFlag(&cancelled);
    ExpectError([&] { pattern.Exec("abc"); }, 1020, CancelledMessage);
    EXPECT_EQ(pattern.GroupOffset(0), -1);
    pattern.SetCancelFlag(nullptr);
    EXPECT_TRUE(pattern.Exec("abc"));
  }
}

// A search that would run for hours: another thread sets the flag once the
// search is under way, and the search returns with 1020. The ctest timeout
// is what bounds it; the test waits for nothing by the clock.
void ExpectCancelled(TPattern& pattern, const std::string& subject) {
  std::atomic<bool> cancel{false};
  std::atomic<bool> searching{false};
  pattern.SetCancelFlag(&cancel);
  std::thread canceller([&] {
    while (!searching.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well into the search
    cancel.store(true);
  });
  std::int32_t code = 0;
  try {
    searching.store(true);
    pattern.Exec(subject);
  } catch (const EPattern& error) {
    code = error.Code();
  }
  canceller.join();
  EXPECT_EQ(code, 1020);
  EXPECT_EQ(pattern.LastError(), 1020);
}

// Searches that take hours however fast the matchers get: the square and
// the cube of the back references. (The linear paths read the flag where
// they count their steps, which the step limit's tables above reach.)
TEST(SearchBound, FlagSetFromAnotherThreadEndsTheSearch) {
  std::vector<TSlowSearch> rows = SlowSearches();
  std::erase_if(rows, [](const TSlowSearch& row) { return row.pattern.find("\\1") == std::string_view::npos; });
  for (const TSlowSearch& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " path " + std::to_string(static_cast<int>(row.path)));
    TPattern pattern;
    ExpectCancelled(Prepare(pattern, row), row.subject);
  }
}

// The linear matcher alone, where the DFA hands over when its cache thrashes:
// linear, but slow enough a byte that a large page takes seconds with it.
TEST(SearchBound, FlagSetFromAnotherThreadEndsTheLinearMatcher) {
  SetLinearEngines(TLinearEngines::PikeVmOnly);
  TPattern pattern;
  pattern.SetSearchPath(TPath::Linear);
  pattern.SetExpression("(.*a){8}b");
  ExpectCancelled(pattern, std::string(8 << 20, 'a') + "!b");
  SetLinearEngines(TLinearEngines::DfaFirst);
}

}  // namespace
}  // namespace morvane::test
