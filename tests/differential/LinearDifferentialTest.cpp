// The linear path against the backtracker, and both against the reference
// search, on generated cases without back references (LinearCases.h). In the
// test suite: a fixed-seed run of a few seconds. As a long run, for many
// millions over parallel processes:
//   linear_differential_tests --long CASES SEED
// prints its counts and every difference, and fails when there is one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fuzz/PathCompare.h"
#include "tests/differential/DifferentialMain.h"
#include "tests/differential/LinearCases.h"
#include "tests/match/Reference.h"

namespace morvane::differential {
namespace {

constexpr long SuiteCases = 10000;
constexpr std::uint64_t SuiteSeed = 20261223;
// Generous for the short subjects of the generator: a case past it is one
// that backtracks without end, which the backtracker cannot settle.
constexpr std::int64_t BacktrackBudget = 2'000'000;
// The reference is plain recursion: it checks the cases of short subjects.
constexpr std::size_t ReferenceSubject = 40;
constexpr int ShownDifferences = 20;

struct TCounts {
  long cases = 0, same = 0, with_match = 0, dfa_answered = 0, not_linear = 0, compile_error = 0, gave_up = 0,
       differ = 0;
  long reference_checked = 0, reference_gave_up = 0;
};

// The backtracker's sequence must be the reference's, search by search.
std::string CheckReference(const TLinearCase& c, const fuzz::TSequence& sequence, TCounts& counts) {
  const fuzz::TFuzzCase& s = c.settings;
  if (s.subject.size() > ReferenceSubject) return {};
  TPattern p;
  fuzz::ApplySettings(s, p);
  p.SetInputString(s.subject);
  test::TReferenceOptions options{fuzz::MakeFlip(s.flip, s.flip_key), BacktrackBudget};
  std::int32_t offset = c.offset;
  for (const fuzz::TStep& step : sequence) {
    test::TReferenceResult r = test::ReferenceSearch(p, offset, options);
    if (r.kind == test::TReferenceResult::GaveUp) {
      ++counts.reference_gave_up;
      return {};
    }
    bool same = r.kind == test::TReferenceResult::Error ? step.error == r.error
                                                          : step.error == 0 && step.found == (r.kind == test::TReferenceResult::Match);
    for (int g = 0; same && step.found && g < 15; ++g)
      same = step.groups[static_cast<std::size_t>(2 * g)] == r.match[static_cast<std::size_t>(g)].offset &&
             step.groups[static_cast<std::size_t>(2 * g + 1)] == r.match[static_cast<std::size_t>(g)].length;
    if (!same) return "the reference differs at offset " + std::to_string(offset);
    if (!step.found) break;
    std::int32_t start = step.groups[0], length = step.groups[1];
    offset = start + length + (length == 0 ? 1 : 0);
  }
  ++counts.reference_checked;
  return {};
}

TCounts RunCases(long cases, std::uint64_t seed, void (*on_difference)(const std::string&, long)) {
  TLinearCaseGenerator generator(seed);
  TCounts counts;
  for (long k = 0; k < cases; ++k) {
    TLinearCase c = generator.Next();
    fuzz::TPathVerdict v = fuzz::ComparePaths(c.settings, c.offset, BacktrackBudget);
    ++counts.cases;
    switch (v.kind) {
      case fuzz::TPathVerdict::Same:
        ++counts.same;
        if (v.matches > 0) ++counts.with_match;
        if (v.dfa_answered) ++counts.dfa_answered;
        break;
      case fuzz::TPathVerdict::NotLinear: ++counts.not_linear; break;
      case fuzz::TPathVerdict::CompileError: ++counts.compile_error; continue;
      case fuzz::TPathVerdict::GaveUp: ++counts.gave_up; continue;
      case fuzz::TPathVerdict::Differ: on_difference(v.detail, counts.differ++); continue;
    }
    std::string wrong = CheckReference(c, v.backtracking, counts);
    if (!wrong.empty()) {
      on_difference(wrong + "\n  " + fuzz::Describe(c.settings) + "\n  Backtracking:" + fuzz::Describe(v.backtracking),
                    counts.differ++);
    }
  }
  return counts;
}

std::string Summary(const TCounts& n) {
  return std::to_string(n.cases) + " cases: " + std::to_string(n.same) + " same on every path (" +
         std::to_string(n.with_match) + " with a match, " +
         std::to_string(n.dfa_answered) + " answered by the DFA alone), " + std::to_string(n.not_linear) +
         " not taken by the linear path, " + std::to_string(n.compile_error) + " compile errors, " +
         std::to_string(n.gave_up) + " past the backtracking budget, " + std::to_string(n.differ) +
         " differ; the reference checked " + std::to_string(n.reference_checked) + " (gave up on " +
         std::to_string(n.reference_gave_up) + ")";
}

TEST(LinearDifferential, FixedSeedAgreesOnEveryPath) {
  TCounts counts = RunCases(SuiteCases, SuiteSeed, [](const std::string& detail, long) { ADD_FAILURE() << detail; });
  EXPECT_EQ(counts.differ, 0);
  // A generator whose cases never match, or that the linear path never
  // takes, would compare nothing.
  EXPECT_GT(counts.with_match, SuiteCases / 4) << Summary(counts);
  EXPECT_GT(counts.same, SuiteCases / 2) << Summary(counts);
  EXPECT_GT(counts.dfa_answered, counts.same / 2) << Summary(counts);
  EXPECT_GT(counts.reference_checked, SuiteCases / 2) << Summary(counts);
  std::printf("%s\n", Summary(counts).c_str());
}

int LongRun(long cases, std::uint64_t seed) {
  TCounts counts = RunCases(cases, seed, [](const std::string& detail, long index) {
    if (index < ShownDifferences) std::printf("DIFFERENCE\n  %s\n", detail.c_str());
  });
  std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), Summary(counts).c_str());
  return counts.differ == 0 ? 0 : 1;
}

}  // namespace
}  // namespace morvane::differential

int main(int argc, char** argv) {
  return morvane::differential::DifferentialMain(argc, argv, morvane::differential::LongRun);
}
