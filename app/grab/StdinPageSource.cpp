// TStdinPageSource: standard input, read in pieces up to the page bound.
#include "app/grab/StdinPageSource.h"

#include <sys/stat.h>

#include <algorithm>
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
  // A file's page takes its room at once; one from a pipe grows, and gives
  // back what it did not use.
  struct stat input {};
  if (fstat(fileno(stdin), &input) == 0 && S_ISREG(input.st_mode) && input.st_size > 0)
    page.body.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(input.st_size), max_page_bytes_)));
  std::array<char, ChunkBytes> chunk;
  for (;;) {
    const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), stdin);
    if (count > max_page_bytes_ - page.body.size()) {
      page.body.clear();
      page.error = TooLargeReason(max_page_bytes_);
      page.reason_code = TReasonCode::TooLarge;
      return page;
    }
    page.body.append(chunk.data(), count);
    if (count < chunk.size()) break;
  }
  page.fetched_at = TWallClock::now();
  if (std::ferror(stdin)) {
    page.body.clear();
    page.error = std::string("Standard input could not be read: ") + std::strerror(errno);
    return page;
  }
  if (page.body.capacity() - page.body.size() > page.body.size() / 8) page.body.shrink_to_fit();
  page.ok = true;
  return page;
}

}  // namespace morvane
