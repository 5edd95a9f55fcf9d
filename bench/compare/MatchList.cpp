// Recording matches and digesting them.
#include "bench/compare/MatchList.h"

namespace morvane::bench {

namespace {

constexpr std::uint64_t FnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;

// 64-bit FNV-1a: xor first, then multiply, with the product wrapping modulo 2^64 as unsigned
// arithmetic does.
class TFnv1a {
 public:
  void Byte(unsigned char byte) { hash_ = (hash_ ^ byte) * FnvPrime; }
  // Shifting feeds the low byte first whatever the machine's byte order.
  void Word(std::uint64_t word) {
    for (int shift = 0; shift < 64; shift += 8) Byte(static_cast<unsigned char>(word >> shift));
  }
  void Bytes(std::string_view text) {
    for (const char c : text) Byte(static_cast<unsigned char>(c));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = FnvOffsetBasis;
};

}  // namespace

void TMatchList::Reset(int groups) {
  groups_ = groups;
  spans_.clear();
  page_starts_.clear();
}

// A page ends where the next begins, the last one at the end of all spans. With starts 0, 3, 3 and
// five spans, page 1 is empty and page 2 holds spans 3 and 4. The page must be below PageCount; it
// is not checked.
std::vector<TSpan> TMatchList::PageSpans(std::size_t page) const {
  const std::size_t begin = page_starts_[page];
  const std::size_t end = page + 1 < page_starts_.size() ? page_starts_[page + 1] : spans_.size();
  return {spans_.begin() + static_cast<std::ptrdiff_t>(begin), spans_.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::vector<TDigest> PageDigests(const TMatchList& list, const std::vector<std::string_view>& subjects) {
  std::vector<TDigest> digests(list.PageCount());
  for (std::size_t page = 0; page < list.PageCount(); ++page) {
    TFnv1a fnv;
    const std::vector<TSpan> spans = list.PageSpans(page);
    for (const TSpan& span : spans) {
      fnv.Word(static_cast<std::uint64_t>(span.offset));
      fnv.Word(static_cast<std::uint64_t>(span.length));
      // A negative offset has no text and would become a huge index when cast. Its offset and
      // length are hashed already, so it still differs from an empty span at a real position.
      if (span.offset >= 0 && span.length > 0)
        fnv.Bytes(subjects[page].substr(static_cast<std::size_t>(span.offset), static_cast<std::size_t>(span.length)));
    }
    // Spans are counted per match: six spans at three per match make two matches.
    digests[page] = {spans.size() / static_cast<std::size_t>(list.SpansPerMatch()), fnv.Value()};
  }
  return digests;
}

// The page checksums are hashed in order, so the same pages in another order give another total.
TDigest TotalDigest(const std::vector<TDigest>& pages) {
  TFnv1a fnv;
  TDigest total;
  for (const TDigest& page : pages) {
    total.count += page.count;
    fnv.Word(page.checksum);
  }
  total.checksum = fnv.Value();
  return total;
}

}  // namespace morvane::bench
