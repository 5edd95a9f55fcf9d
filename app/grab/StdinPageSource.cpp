// TStdinPageSource: standard input, read in pieces up to the page bound.
#include "app/grab/StdinPageSource.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

namespace {

// Bytes asked for per read; any size works.
constexpr std::size_t ChunkBytes = 64 * 1024;

}  // namespace

TFetchedPage TStdinPageSource::Fetch(std::string_view) {
  TFetchedPage page;
  std::array<char, ChunkBytes> chunk;
  for (;;) {
    const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), stdin);
    if (count > max_page_bytes_ - page.body.size()) {
      page.body.clear();
      page.error = TooLargeReason(max_page_bytes_);
      return page;
    }
    page.body.append(chunk.data(), count);
    if (count < chunk.size()) break;
  }
  if (std::ferror(stdin)) {
    page.body.clear();
    page.error = std::string("Standard input could not be read: ") + std::strerror(errno);
    return page;
  }
  page.ok = true;
  return page;
}

}  // namespace morvane
