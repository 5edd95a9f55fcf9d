// The page read from standard input, for morvane2-grab's ADDRESS '-'.
#pragma once

#include <cstdint>

#include "app/fetch/Download.h"

namespace morvane {

// Reads the whole of standard input as the page, bytes as they are; a page
// over the bound is refused like a download over it.
class TStdinPageSource : public TPageSource {
 public:
  explicit TStdinPageSource(std::uint64_t max_page_bytes) : max_page_bytes_(max_page_bytes) {}
  TFetchedPage Fetch(std::string_view address) override;

 private:
  std::uint64_t max_page_bytes_;
};

}  // namespace morvane
