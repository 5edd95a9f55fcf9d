// Work in a child process: its answer comes back whole, and a child that
// throws, crashes or never ends is reported as such while the caller goes on.
#include "bench/compare/Isolated.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace morvane::bench {
namespace {

constexpr std::chrono::seconds Generous{60};

// Deeper than the 8 MiB main stack allows; the child's thread has room.
std::size_t Deep(std::size_t depth) {
  volatile char frame[64] = {};
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? frame[0] : 1 + Deep(depth - 1) + static_cast<std::size_t>(frame[1]);
}

TEST(Isolated, AnswerLargerThanAPipeComesBackWhole) {
  const std::string big(3 << 20, 'x');
  const TIsolatedOutcome outcome = RunIsolated([&] { return big + "end"; }, Generous);
  ASSERT_TRUE(outcome.answered) << outcome.failure;
  EXPECT_EQ(outcome.answer, big + "end");
}

TEST(Isolated, ExceptionBecomesTheFailure) {
  const TIsolatedOutcome outcome = RunIsolated([]() -> std::string { throw std::runtime_error("boom"); }, Generous);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.failure, "boom");
}

TEST(Isolated, CrashIsReportedWithItsSignal) {
  const TIsolatedOutcome outcome = RunIsolated(
      []() -> std::string {
        std::raise(SIGSEGV);
        return "unreachable";
      },
      Generous);
  EXPECT_FALSE(outcome.answered);
  EXPECT_NE(outcome.failure.find("signal 11"), std::string::npos) << outcome.failure;
}

TEST(Isolated, ChildPastItsDeadlineIsStopped) {
  const TIsolatedOutcome outcome = RunIsolated(
      []() -> std::string {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return "late";
      },
      std::chrono::seconds(1));
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(outcome.failure, "no answer within 1 s");
}

TEST(Isolated, WorkRunsOnABigStack) {
  constexpr std::size_t Depth = 1'000'000;  // some 100 MiB of frames
  const TIsolatedOutcome outcome = RunIsolated([] { return std::to_string(Deep(Depth)); }, Generous);
  ASSERT_TRUE(outcome.answered) << outcome.failure;
  EXPECT_EQ(outcome.answer, std::to_string(Depth));
}

TEST(Isolated, StartedChildrenRunSideBySide) {
  const TRunningChild first = StartIsolated([] { return std::string("one"); });
  const TRunningChild second = StartIsolated([] { return std::string("two"); });
  EXPECT_EQ(FinishIsolated(second, Generous).answer, "two");
  EXPECT_EQ(FinishIsolated(first, Generous).answer, "one");
}

}  // namespace
}  // namespace morvane::bench
