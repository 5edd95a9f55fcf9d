// Sitemaps as sitemaps.org defines them: a urlset, whose <url><loc> are the
// site's pages, or a sitemap index, whose <sitemap><loc> are more sitemaps;
// as they came, or gzip-compressed. They are read with expat, within the
// protocol's bounds and against hostile files: no document type (so no
// entity can be declared, let alone expanded), a bounded depth, at most
// MostSitemapAddresses locations and MostSitemapBytes of XML once
// decompressed; what a file held before a bound or an error is kept. See
// Run.h for which sitemaps a crawl reads.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The protocol's bounds of one file: 50,000 addresses and 50 MB
// (52,428,800 bytes), uncompressed.
inline constexpr std::size_t MostSitemapAddresses = 50'000;
inline constexpr std::size_t MostSitemapBytes = 52'428'800;
// <urlset><url><loc> is three deep, and the protocol's extensions (images,
// video, news) a few more; deeper than this is no sitemap.
inline constexpr int MostSitemapDepth = 16;
// Sitemap files one crawl reads at most, whatever robots.txt and the
// indexes list: each may be 50 MB, and an index may name 50,000.
inline constexpr std::size_t MostSitemapFiles = 100;

struct TSitemap {
  enum class TKind {
    None,    // no sitemap: another root element, or no XML
    UrlSet,  // locations are pages
    Index,   // locations are sitemaps
  };
  TKind kind = TKind::None;
  std::vector<std::string> locations;  // as written, spaces around them cut
  // Why the file was not read to its end, for the person; "" when it was.
  std::string problem;
};

// The sitemap in a file's bytes (gzip when they start as gzip does).
TSitemap ReadSitemap(std::string_view bytes);

// The sitemap files of one crawl, read one at a time (each may be large):
// each address once, however often robots.txt and the indexes name it (so
// that indexes that name each other end), and at most MostSitemapFiles.
class TSitemapFiles {
 public:
  struct TFile {
    std::string address;
    bool listed_by_index = false;  // an index of its own there is not read (the protocol has none)
  };

  // Queues a file; false when it was queued before or the bound is reached.
  bool Add(std::string address, bool listed_by_index);
  // The next file to read, once the last one given has come.
  std::optional<TFile> Next();
  void Came() { reading_ = false; }
  // Nothing is queued; files given and not yet come aside.
  bool Empty() const { return queued_.empty(); }
  void Clear() { queued_.clear(); }

 private:
  std::set<std::string> known_;
  std::deque<TFile> queued_;
  bool reading_ = false;
};

}  // namespace morvane
