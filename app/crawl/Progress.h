// The progress of a many-pages run as one line on a terminal, rewritten in
// place (as wget and curl do): pages done, queued and failed, bytes, pages
// a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

struct TRunProgress {
  std::size_t done = 0;    // records written
  std::size_t queued = 0;  // addresses waiting or downloading
  std::size_t failed = 0;  // of the records written
  std::uint64_t bytes = 0;  // page bytes that came
  std::chrono::duration<double> elapsed{0};
};

// The line's text, without its carriage return.
std::string ProgressText(const TRunProgress& progress);

// Writes the line to a file descriptor that is a terminal, at most a few
// times a second; nothing at all when it is not one (a redirected stderr)
// or the person asked for quiet.
class TProgressLine {
 public:
  TProgressLine(int fd, bool quiet);
  // Called as often as the run likes; rewrites the line now and then.
  void Show(const TRunProgress& progress);
  // The last state, and the line ended so that later text starts afresh.
  void Finish(const TRunProgress& progress);

 private:
  void Write(const TRunProgress& progress);

  int fd_;
  bool shown_;
  std::size_t last_width_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace morvane
