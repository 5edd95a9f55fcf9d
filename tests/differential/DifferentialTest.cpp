// TPattern against PCRE2 on generated cases. In the test suite: a fixed-seed
// run of some thousands. As a long run, for many millions over parallel
// processes:
//   differential_tests --long CASES SEED
// prints its counts and every difference, and fails when there is one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/Pattern.h"
#include "tests/differential/DifferentialMain.h"
#include "tests/differential/Compare.h"

namespace morvane::differential {
namespace {

// Enough for every construct of the generator to meet the others many times
// over, and still a few seconds under the sanitizers.
constexpr int SuiteCases = 5000;
constexpr std::uint64_t SuiteSeed = 20261222;
// Differences printed in full by a long run; the count covers the rest.
constexpr int ShownDifferences = 20;

struct TCounts {
  long cases = 0, same = 0, with_match = 0, gave_up = 0, pcre_refused = 0, differ = 0;
};

TCounts RunCases(long cases, std::uint64_t seed, void (*on_difference)(const TVerdict&, long)) {
  TCaseGenerator generator(seed);
  TCounts counts;
  for (long k = 0; k < cases; ++k) {
    TVerdict v = Compare(generator.Next());
    ++counts.cases;
    switch (v.kind) {
      case TVerdictKind::Same:
        ++counts.same;
        if (v.matches > 0) ++counts.with_match;
        break;
      case TVerdictKind::GaveUp: ++counts.gave_up; break;
      case TVerdictKind::PcreRefused: ++counts.pcre_refused; break;
      case TVerdictKind::Differ:
        on_difference(v, counts.differ++);
        break;
    }
  }
  return counts;
}

TEST(Differential, FixedSeedAgreesWithPcre2) {
  TCounts counts = RunCases(SuiteCases, SuiteSeed, [](const TVerdict& v, long) {
    ADD_FAILURE() << v.detail;
  });
  EXPECT_EQ(counts.differ, 0);
  EXPECT_EQ(counts.pcre_refused, 0) << "the generator wrote patterns PCRE2 refuses";
  // A generator whose cases never match would compare nothing.
  EXPECT_GT(counts.with_match, SuiteCases / 4);
}

// The characters kept for case-insensitive cases must really be caseless
// here, or the two engines would disagree on them by construction.
TEST(Differential, CaselessAlphabetHasNoCase) {
  for (unsigned char c : std::string("\xB0\xBB 01-_\n\r")) {
    EXPECT_EQ(TPattern::FlipCase(c), c) << static_cast<int>(c);
  }
}

// Cases that once differed, kept with what both engines agree on.
struct TFixedCase {
  const char* ours;
  std::uint32_t bits;
  const char* pcre;
  std::uint32_t options;
  const char* subject;
};

TEST(Differential, KeptCasesAgree) {
  const TFixedCase cases[] = {
      // '$' at the very end only, also after a final line feed.
      {"a$", 14, "a$", 0x00200010u, "a\n"},
      // A match that starts at the LF of a CR LF, which PCRE2's own search
      // loop steps over.
      {"[^a-c]a", 14, "[^a-c]a", 0x00200030u, "-\r\na"},
      // The r alphabet range holds ё.
      {"[\\xe0-\\xff]+", 14, "[\\x{e0}-\\x{ff}\\x{b8}]+", 0x00200010u, "\xe0\xb8\xff"},
  };
  for (const TFixedCase& f : cases) {
    TCase c{f.ours, f.bits, f.pcre, f.options, f.subject};
    TVerdict v = Compare(c);
    EXPECT_EQ(v.kind, TVerdictKind::Same) << v.detail;
  }
}

// Where PCRE2 10.42 is wrong, so that the generator leaves the construct out:
// a group under braces of at most zero with an alternative that starts with
// an anchor (or '.*') makes it anchor the whole pattern. TPattern repeats such
// a group zero times and goes on.
TEST(Differential, GroupsRepeatedZeroTimesDoNotAnchor) {
  const struct {
    const char* pattern;
    std::uint32_t bits;
    const char* subject;
    std::int32_t offset;
  } cases[] = {
      {"(b|^x){0}c", 14, "aac", 3},
      {"(b|\\Ax){0}?c", 14, "aac", 3},
      {"(b|.*x){0,0}c", 14, "aac", 3},
      {"(b|.*x){0}c", 10, "a\nac", 4},
  };
  for (const auto& c : cases) {
    TPattern p;
    p.SetModifierBits(c.bits);
    p.SetExpression(c.pattern);
    ASSERT_TRUE(p.Exec(c.subject)) << c.pattern;
    EXPECT_EQ(p.GroupOffset(0), c.offset) << c.pattern;
    EXPECT_EQ(p.GroupLength(0), 1) << c.pattern;
    EXPECT_EQ(p.GroupOffset(1), -1) << c.pattern;
  }
}

// The comparison itself must see a difference when there is one: in the
// matches found, in a group's span, and in how far the sequence goes.
TEST(Differential, PlantedDifferencesAreSeen) {
  const TFixedCase cases[] = {
      {"a", 14, "b", 0x00200010u, "ab"},
      {"(a)(b)?", 14, "(a)(c)?", 0x00200010u, "ab"},
      {"a*", 14, "a+", 0x00200010u, "aab"},
  };
  for (const TFixedCase& f : cases) {
    TCase c{f.ours, f.bits, f.pcre, f.options, f.subject};
    EXPECT_EQ(Compare(c).kind, TVerdictKind::Differ) << Describe(c);
  }
}

int LongRun(long cases, std::uint64_t seed) {
  TCounts counts = RunCases(cases, seed, [](const TVerdict& v, long index) {
    if (index < ShownDifferences) std::printf("DIFFERENCE\n  %s\n", v.detail.c_str());
  });
  std::printf("seed %llu: %ld cases, %ld same (%ld with a match), %ld gave up, %ld refused by PCRE2, "
              "%ld differ\n",
              static_cast<unsigned long long>(seed), counts.cases, counts.same, counts.with_match,
              counts.gave_up, counts.pcre_refused, counts.differ);
  return counts.differ == 0 && counts.pcre_refused == 0 ? 0 : 1;
}

}  // namespace
}  // namespace morvane::differential

int main(int argc, char** argv) {
  return morvane::differential::DifferentialMain(argc, argv, morvane::differential::LongRun);
}
