// Judging answers: the largest agreeing group is the consensus, ties go to
// the peer before our engine, and engines without answers never agree.
#include "bench/compare/Verdict.h"

#include <gtest/gtest.h>

#include "bench/compare/Engines.h"

namespace morvane::bench {
namespace {

// A job that succeeded, with one digest per page in page order.
TJobResult Answers(std::vector<TDigest> pages) {
  TJobResult r;
  r.status = TJobStatus::Ok;
  r.digests = std::move(pages);
  return r;
}

TJobResult Failure() {
  TJobResult r;
  r.status = TJobStatus::Failed;
  return r;
}

// A and C have the same match count and differ only in checksum, while B differs from both in
// each.
const TDigest A{1, 11}, B{2, 22}, C{1, 33};

// The keys must stand in the order of the results given to Judge, because a verdict names engines
// by position.
std::vector<const TEngineInfo*> Engines(std::initializer_list<std::string_view> keys) {
  std::vector<const TEngineInfo*> engines;
  for (const std::string_view key : keys) engines.push_back(FindEngine(key));
  return engines;
}

TEST(Verdict, MajorityIsTheReferenceAndTheOtherDiffersOnItsPages) {
  // Engines 1 and 2 agree on all three pages and outnumber engine 0, whose C on page 1 is the one
  // difference. The reference is the first of the agreeing pair.
  const TVerdict v = Judge(Engines({"tpattern", "pcre2", "re2"}),
                           {Answers({A, C, A}), Answers({A, B, A}), Answers({A, B, A})});
  EXPECT_EQ(v.reference, 1);
  EXPECT_FALSE(v.Agrees(0));
  EXPECT_TRUE(v.Agrees(1));
  EXPECT_TRUE(v.Agrees(2));
  EXPECT_EQ(v.differing[0], (std::vector<std::size_t>{1}));
}

TEST(Verdict, ATieGoesToThePeerNotToOurEngine) {
  // Each group has one member; our engine stands first yet loses, so position does not settle the
  // tie.
  const TVerdict v = Judge(Engines({"tpattern", "pcre2"}), {Answers({A}), Answers({B})});
  EXPECT_EQ(v.reference, 1);
  EXPECT_FALSE(v.Agrees(0));
}

TEST(Verdict, OurEngineJudgesOnlyWhenNoPeerAnswered) {
  const TVerdict v = Judge(Engines({"tpattern", "pcre2"}), {Answers({A}), Failure()});
  EXPECT_EQ(v.reference, 0);
  EXPECT_TRUE(v.Agrees(0));
  EXPECT_FALSE(v.Agrees(1));
}

TEST(Verdict, NoAnswersNoReference) {
  const TVerdict v = Judge(Engines({"tpattern", "pcre2"}), {Failure(), Failure()});
  // -1 stands for no reference, and then even two failed engines do not agree.
  EXPECT_EQ(v.reference, -1);
  EXPECT_FALSE(v.Agrees(0));
  EXPECT_FALSE(v.Agrees(1));
}

TEST(Verdict, MissingPagesDiffer) {
  // Page 0 matches, but the first engine has no digest for page 1, so that index is listed as
  // differing.
  const TVerdict v = Judge(Engines({"tpattern", "pcre2", "re2"}), {Answers({A}), Answers({A, B}), Answers({A, B})});
  EXPECT_EQ(v.differing[0], (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace morvane::bench
