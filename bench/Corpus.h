// The page corpus held in memory: every page of a corpus folder, read once so
// that benchmarks time matching and not the disk.
//
// The folder's MANIFEST.tsv (a header line, then one page a line with its path
// in the first column) names the pages and their order; a folder without one is
// walked for *.html files in path order. A page is cut at its first zero byte,
// because the pattern engine keeps a zero-terminated copy of its subject and
// every engine must be given the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::bench {

struct TPage {
  std::string path;  // relative to the corpus folder
  std::string text;
};

class TCorpus {
 public:
  // Reads every page; throws std::runtime_error naming the folder or the page
  // that cannot be read.
  static TCorpus Load(const std::string& folder);

  const std::vector<TPage>& Pages() const { return pages_; }
  std::size_t TotalBytes() const { return total_bytes_; }
  bool Empty() const { return pages_.empty(); }

 private:
  std::vector<TPage> pages_;
  std::size_t total_bytes_ = 0;
};

}  // namespace morvane::bench
