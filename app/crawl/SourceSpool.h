// The page sources of a crawl, kept on disk so that a window can show any
// page of it again without holding every page in memory: an unnamed
// temporary file, gone with the spool (or the process).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class TSourceSpool {
 public:
  // Past this much, sources are no longer kept: a crawl of many large pages
  // must not fill the disk for a look at some of them.
  static constexpr std::uint64_t MostBytes = 4ull << 30;

  struct TKept {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  TSourceSpool();
  ~TSourceSpool();
  TSourceSpool(const TSourceSpool&) = delete;
  TSourceSpool& operator=(const TSourceSpool&) = delete;

  // Keeps the text; nullopt when it cannot be kept (no file, a full disk,
  // past MostBytes).
  std::optional<TKept> Keep(std::string_view text);
  // The text kept there; null when it cannot be read back.
  std::shared_ptr<const std::string> Read(const TKept& kept) const;

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

}  // namespace morvane
