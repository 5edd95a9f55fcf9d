// The answers of one engine: every match of a pattern in every page, left to
// right, and the digests by which the answers of two engines are compared.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane::bench {

// A stretch of a subject, 0-based; an unset group is {-1, -1}.
struct TSpan {
  std::int64_t offset = -1;
  std::int64_t length = -1;
  bool operator==(const TSpan&) const = default;
};

// Matches of one page after another. Each match is the whole match followed,
// when groups are asked for, by one span per capturing group.
class TMatchList {
 public:
  // groups: capturing groups to record per match; -1 records the whole match only.
  void Reset(int groups);
  bool WantsGroups() const { return groups_ >= 0; }
  int Groups() const { return groups_ < 0 ? 0 : groups_; }
  int SpansPerMatch() const { return 1 + Groups(); }

  void BeginPage() { page_starts_.push_back(spans_.size()); }
  void Add(std::int64_t offset, std::int64_t length) { spans_.push_back({offset, length}); }

  std::size_t PageCount() const { return page_starts_.size(); }
  // The spans recorded for page i.
  std::vector<TSpan> PageSpans(std::size_t page) const;
  std::size_t TotalMatches() const { return spans_.size() / static_cast<std::size_t>(SpansPerMatch()); }

 private:
  int groups_ = -1;
  std::vector<TSpan> spans_;
  std::vector<std::size_t> page_starts_;
};

// Count and checksum of one page's match list: FNV-1a over the offset, the
// length and the bytes of every span.
struct TDigest {
  std::uint64_t count = 0;
  std::uint64_t checksum = 0;
  bool operator==(const TDigest&) const = default;
};

std::vector<TDigest> PageDigests(const TMatchList& list, const std::vector<std::string_view>& subjects);

// The digests of all pages folded into one, in page order.
TDigest TotalDigest(const std::vector<TDigest>& pages);

}  // namespace morvane::bench
