// The progress line: a carriage return, the text, spaces over whatever the
// last line had past it.
#include "app/crawl/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace morvane {

namespace {

// How often the line changes: often enough to look alive, rarely enough
// not to cost anything.
constexpr auto RefreshEvery = std::chrono::milliseconds(200);

std::string Bytes(std::uint64_t bytes) {
  constexpr const char* Units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(Units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, Units[unit]);
  return text;
}

}  // namespace

std::string ProgressText(const TRunProgress& progress) {
  const double seconds = progress.elapsed.count();
  const double rate = seconds > 0 ? static_cast<double>(progress.done) / seconds : 0;
  char text[160];
  std::snprintf(text, sizeof text, "%zu done, %zu queued, %zu failed, %s, %.1f pages/s",
                progress.done, progress.queued, progress.failed, Bytes(progress.bytes).c_str(),
                rate);
  return text;
}

TProgressLine::TProgressLine(int fd, bool quiet) : fd_(fd), shown_(!quiet && isatty(fd) == 1) {}

void TProgressLine::Show(const TRunProgress& progress) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < RefreshEvery) return;
  last_ = now;
  Write(progress);
}

void TProgressLine::Finish(const TRunProgress& progress) {
  if (!shown_) return;
  Write(progress);
  const char end = '\n';
  if (write(fd_, &end, 1) < 0) shown_ = false;
}

void TProgressLine::Write(const TRunProgress& progress) {
  const std::string text = ProgressText(progress);
  std::string line = "\r" + text;
  if (text.size() < last_width_) line.append(last_width_ - text.size(), ' ');
  last_width_ = text.size();
  // A terminal that will not take the line gets no more of them.
  if (write(fd_, line.data(), line.size()) < 0) shown_ = false;
}

}  // namespace morvane
