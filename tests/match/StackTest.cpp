// Repeats of complex operands over 16 MiB subjects on a 256 KiB thread stack:
// the backtracker's state, and the linear matcher's threads, must live off
// the call stack. With a small BacktrackMemoryLimit the same searches fail in
// order with error 1016 on the backtracking path, and still match on the others.
#include <gtest/gtest.h>

#include <string>

#include "tests/match/MatchTable.h"
#include "tests/match/SmallStack.h"

namespace morvane::test {
namespace {

// Large enough that one stack frame per repetition would need gigabytes.
constexpr std::size_t HugeSubject = 16 * 1024 * 1024;
// Still far beyond a small stack, for the further shapes, to keep the suite quick.
constexpr std::size_t LargeSubject = 4 * 1024 * 1024;
// The linear matcher never recurses at all: a subject of this size shows it.
constexpr std::size_t LinearSubject = 1024 * 1024;

// The documented default of BacktrackMemoryLimit.
constexpr std::size_t DefaultBacktrackLimit = std::size_t{1} << 30;

// "abab..." of size characters, size even.
std::string Pairs(std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += "ab";
  return text;
}

// "abab...c" of size characters, the 'c' last.
std::string PairsThenC(std::size_t size) {
  std::string text = Pairs(size);
  text.back() = 'c';
  return text;
}

struct Outcome {
  bool found = false;
  std::int32_t offset = 0, length = 0, lastGroupOffset = 0;
  std::string error;  // what() of an engine error, if one was raised
};

// One search with no match limit, on a small stack.
Outcome SearchOnSmallStack(std::string_view expression, const std::string& subject, TPattern::TSearchPath path) {
  Outcome outcome;
  RunOnSmallStack([&] {
    TPattern pattern;
    pattern.SetSearchPath(path);
    pattern.SetMatchLimit(0);
    pattern.SetExpression(expression);
    try {
      outcome.found = pattern.Exec(subject);
    } catch (const EPattern& e) {
      outcome.error = e.what();
      return;
    }
    outcome.offset = pattern.GroupOffset(0);
    outcome.length = pattern.GroupLength(0);
    outcome.lastGroupOffset = pattern.GroupOffset(1);
  });
  return outcome;
}

struct HugeCase {
  std::string_view pattern;
  std::string (*subject)(std::size_t);
  std::size_t size;  // of the subject; the whole subject matches
};

const HugeCase HugeCases[] = {
    // star shape, a choice inside the star, a counted loop
    {"(ab)*", Pairs, HugeSubject},
    {"(a|b)*c", PairsThenC, HugeSubject},
    {"(ab){1,}", Pairs, HugeSubject},
    // plus shape, and a lazy loop that leaves too early on every pass
    {"(ab)+", Pairs, LargeSubject},
    {"(ab)*?$", Pairs, LargeSubject},
};

TEST(Stack, ComplexRepeatsCoverHugeSubjectsOnASmallStack) {
  for (auto path : {TPattern::TSearchPath::Backtracking, TPattern::TSearchPath::Linear}) {
    for (const auto& row : HugeCases) {
      SCOPED_TRACE(std::string(row.pattern) + (path == TPattern::TSearchPath::Linear ? " linear" : " backtracking"));
      const std::size_t size = path == TPattern::TSearchPath::Linear ? LinearSubject : row.size;
      const std::string subject = row.subject(size);
      Outcome outcome = SearchOnSmallStack(row.pattern, subject, path);
      EXPECT_EQ(outcome.error, "");
      EXPECT_TRUE(outcome.found);
      EXPECT_EQ(outcome.offset, 1);
      EXPECT_EQ(outcome.length, static_cast<std::int32_t>(size));
      // group 1 holds the last pass: the final two characters
      EXPECT_EQ(outcome.lastGroupOffset, static_cast<std::int32_t>(size - 1));
    }
  }
}

TEST(Stack, BacktrackMemoryLimitStopsTheSearchInOrder) {
  constexpr std::size_t SmallLimit = 64 * 1024;       // far below what 1 MiB needs
  constexpr std::size_t LongSubject = 1024 * 1024;
  for (const auto& row : HugeCases) {
    SCOPED_TRACE(std::string(row.pattern));
    const std::string subject = row.subject(LongSubject);
    for (auto path : {TPattern::TSearchPath::Automatic, TPattern::TSearchPath::Linear}) {
      TPattern other;
      other.SetSearchPath(path);
      other.SetBacktrackMemoryLimit(SmallLimit);
      other.SetExpression(row.pattern);
      ASSERT_TRUE(other.Exec(subject));
      EXPECT_EQ(other.GroupLength(0), static_cast<std::int32_t>(LongSubject));
    }
    TPattern pattern;
    pattern.SetSearchPath(TPattern::TSearchPath::Backtracking);
    pattern.SetMatchLimit(0);
    pattern.SetBacktrackMemoryLimit(SmallLimit);
    EXPECT_EQ(pattern.BacktrackMemoryLimit(), SmallLimit);
    pattern.SetExpression(row.pattern);
    ExpectError([&] { pattern.Exec(subject); }, 1016,
                "TPattern(exec): Backtrack Stack Exhausted");
    EXPECT_EQ(pattern.LastError(), 1016);
    // A short subject fits the small limit.
    const std::string shortSubject = row.subject(8);
    ASSERT_TRUE(pattern.Exec(shortSubject));
    EXPECT_EQ(pattern.GroupLength(0), 8);
    // With the limit raised again the long subject matches whole.
    pattern.SetBacktrackMemoryLimit(DefaultBacktrackLimit);
    ASSERT_TRUE(pattern.Exec(subject));
    EXPECT_EQ(pattern.GroupLength(0), static_cast<std::int32_t>(LongSubject));
  }
}

// The bound on frames holds to the frame wherever it falls, also where the
// frames pass from one chunk of the stack to the next: the least memory a
// subject needs grows by the same step for each further character.
TEST(Stack, BacktrackMemoryLimitHoldsToTheFrameAcrossChunks) {
  auto fits = [](std::size_t length, std::size_t bytes) {
    TPattern pattern;
    pattern.SetSearchPath(TPattern::TSearchPath::Backtracking);
    pattern.SetExpression("(a|b)*c");
    pattern.SetBacktrackMemoryLimit(bytes);
    try {
      return pattern.Exec(std::string(length, 'a') + "c");
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), 1016);
      return false;
    }
  };
  auto least = [&](std::size_t length) {  // the least limit, in bytes, under which the subject fits
    std::size_t lo = 0, hi = std::size_t{1} << 24;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (fits(length, mid)) hi = mid; else lo = mid + 1;
    }
    return lo;
  };
  const std::size_t step = least(101) - least(100);
  ASSERT_GT(step, 0u);
  for (std::size_t length : {1000u, 1020u, 1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 3000u}) {
    EXPECT_EQ(least(length + 1) - least(length), step) << length;
  }
}

TEST(Stack, DefaultBacktrackMemoryLimitIsOneGibibyte) {
  TPattern pattern;
  EXPECT_EQ(pattern.BacktrackMemoryLimit(), DefaultBacktrackLimit);
}

}  // namespace
}  // namespace morvane::test
