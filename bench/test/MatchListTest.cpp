// Digests must tell apart every change in a match list that matters: count,
// offset, length, the bytes, a group, and the order of pages.
#include "bench/compare/MatchList.h"

#include <gtest/gtest.h>

namespace morvane::bench {
namespace {

TDigest DigestOf(std::string_view subject, std::vector<TSpan> spans, int groups = -1) {
  TMatchList list;
  list.Reset(groups);
  list.BeginPage();
  for (const TSpan& s : spans) list.Add(s.offset, s.length);
  return PageDigests(list, {subject})[0];
}

TEST(MatchList, PagesKeepTheirOwnSpans) {
  TMatchList list;
  list.Reset(1);
  list.BeginPage();
  list.Add(0, 2);
  list.Add(-1, -1);
  list.BeginPage();
  list.BeginPage();
  list.Add(3, 1);
  list.Add(3, 0);
  EXPECT_EQ(list.PageCount(), 3u);
  EXPECT_EQ(list.PageSpans(0), (std::vector<TSpan>{{0, 2}, {-1, -1}}));
  EXPECT_TRUE(list.PageSpans(1).empty());
  EXPECT_EQ(list.PageSpans(2), (std::vector<TSpan>{{3, 1}, {3, 0}}));
  EXPECT_EQ(list.TotalMatches(), 2u);
}

TEST(MatchList, DigestCountsMatchesNotSpans) {
  EXPECT_EQ(DigestOf("abcd", {{0, 2}, {1, 1}, {2, 2}, {-1, -1}}, 1).count, 2u);
}

TEST(MatchList, EveryChangeChangesTheDigest) {
  const std::string_view s = "abab";
  const TDigest base = DigestOf(s, {{0, 2}});
  EXPECT_EQ(DigestOf(s, {{0, 2}}), base);
  EXPECT_NE(DigestOf(s, {{2, 2}}).checksum, base.checksum);        // same bytes elsewhere
  EXPECT_NE(DigestOf(s, {{0, 1}}).checksum, base.checksum);        // shorter
  EXPECT_NE(DigestOf("abcb", {{0, 2}}).checksum, DigestOf("acab", {{0, 2}}).checksum);  // other bytes
  EXPECT_NE(DigestOf(s, {{0, 2}, {-1, -1}}, 1).checksum, DigestOf(s, {{0, 2}, {0, 0}}, 1).checksum);  // unset vs empty
}

TEST(MatchList, TotalDependsOnPageOrder) {
  const TDigest a{1, 5}, b{1, 7};
  EXPECT_EQ(TotalDigest({a, b}).count, 2u);
  EXPECT_NE(TotalDigest({a, b}).checksum, TotalDigest({b, a}).checksum);
}

}  // namespace
}  // namespace morvane::bench
