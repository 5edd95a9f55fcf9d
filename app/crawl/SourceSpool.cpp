/*
 * Appends texts end to end in one temporary file and reads each back by the offset and length Keep
 * returned.
 */
#include "app/crawl/SourceSpool.h"

namespace morvane {

TSourceSpool::TSourceSpool() : file_(std::tmpfile()) {}

TSourceSpool::~TSourceSpool() {
  if (file_) std::fclose(file_);
}

std::optional<TSourceSpool::TKept> TSourceSpool::Keep(std::string_view text) {
  if (!file_ || size_ + text.size() > MostBytes) return std::nullopt;
  // The seek is needed even when appending, since Read moves the same stream's position; the flush
  // makes a full disk show here, before the text counts as kept.
  if (std::fseek(file_, static_cast<long>(size_), SEEK_SET) != 0 ||
      std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    // What a failed write left behind is written over by the next one.
    std::clearerr(file_);
    return std::nullopt;
  }
  const TKept kept{size_, text.size()};
  // Grows only after a whole write: 5 bytes kept at size 10 give {10, 5} and size 15.
  size_ += text.size();
  return kept;
}

std::shared_ptr<const std::string> TSourceSpool::Read(const TKept& kept) const {
  if (!file_ || kept.offset + kept.length > size_) return nullptr;
  std::string text(kept.length, '\0');
  if (std::fseek(file_, static_cast<long>(kept.offset), SEEK_SET) != 0 ||
      std::fread(text.data(), 1, text.size(), file_) != text.size()) {
    std::clearerr(file_);
    return nullptr;
  }
  return std::make_shared<const std::string>(std::move(text));
}

}  // namespace morvane
