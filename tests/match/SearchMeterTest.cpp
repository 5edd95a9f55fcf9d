// The meter of a whole search (engine/SearchMeter.h), on its own: when the
// limit raises, and how soon a flag set in the middle of a search is seen.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/Pattern.h"
#include "engine/SearchMeter.h"

namespace morvane::test {
namespace {

// The codes that the meter raised, through a raise that throws them.
void Throw(void*, std::int32_t code) { throw code; }
constexpr TRaise Thrower{Throw, nullptr};

std::int32_t CodeOf(auto&& steps) {
  try {
    steps();
  } catch (std::int32_t code) {
    return code;
  }
  return 0;
}

TEST(SearchMeter, RaisesOnceTheLimitIsPassed) {
  TSearchMeter meter(100, nullptr, Thrower);
  meter.Start();
  for (int i = 0; i < 100; ++i) meter.Spend(1);  // exactly the limit
  EXPECT_EQ(CodeOf([&] { meter.Spend(1); }), 1019);

  TSearchMeter bytes(100, nullptr, Thrower);
  bytes.Start();
  bytes.SpendBytes(100 * TSearchMeter::BytesPerStep);
  EXPECT_EQ(CodeOf([&] { bytes.SpendBytes(TSearchMeter::BytesPerStep); }), 1019);
}

TEST(SearchMeter, WithoutLimitOrFlagNeverRaises) {
  TSearchMeter meter(0, nullptr, Thrower);
  meter.Start();
  EXPECT_EQ(CodeOf([&] {
              for (int i = 0; i < 1000; ++i) meter.Spend(std::int64_t{1} << 40);
            }),
            0);
}

TEST(SearchMeter, SeesTheFlagWithinLookEverySteps) {
  std::atomic<bool> cancel{false};
  TSearchMeter meter(0, &cancel, Thrower);
  meter.Start();
  for (int i = 0; i < 10'000; ++i) meter.Spend(1);
  cancel.store(true);
  std::int64_t steps = 0;
  EXPECT_EQ(CodeOf([&] {
              for (;; ++steps) meter.Spend(1);
            }),
            1020);
  EXPECT_LE(steps, TSearchMeter::LookEvery);
}

TEST(SearchMeter, LooksAtTheFlagBeforeTheFirstStep) {
  const std::atomic<bool> cancel{true};
  TSearchMeter meter(0, &cancel, Thrower);
  EXPECT_EQ(CodeOf([&] { meter.Start(); }), 1020);
}

// A raise that returns (a RaiseError that does not throw) still ends the
// search, quietly.
TEST(SearchMeter, ARaiseThatReturnsAbandonsTheSearch) {
  TSearchMeter meter(1, nullptr, TRaise{[](void*, std::int32_t) {}, nullptr});
  meter.Start();
  EXPECT_THROW(meter.Spend(2), TSearchAbandoned);
}

}  // namespace
}  // namespace morvane::test
