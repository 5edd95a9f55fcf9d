// The progress line: rewritten in place on a terminal, never written into a
// pipe or file, nor with --quiet.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "app/crawl/Progress.h"

namespace morvane {
namespace {

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  fcntl(fd, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

TRunProgress Sample(std::size_t done) {
  TRunProgress progress;
  progress.done = done;
  progress.queued = 3;
  progress.failed = 1;
  progress.bytes = 5 * 1024 * 1024 + 512 * 1024;
  progress.elapsed = std::chrono::seconds(2);
  return progress;
}

TEST(ProgressLine, SaysWhatARunIsAt) {
  EXPECT_EQ(ProgressText(Sample(10)), "10 done, 3 queued, 1 failed, 5.5 MiB, 5.0 pages/s");
  EXPECT_EQ(ProgressText(TRunProgress()), "0 done, 0 queued, 0 failed, 0 B, 0.0 pages/s");
}

TEST(ProgressLine, IsRewrittenInPlaceOnATerminalOnly) {
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  {
    TProgressLine line(side, false);
    line.Show(Sample(123456));
    line.Finish(Sample(7));
  }
  const std::string shown = Drain(terminal);
  // The first state, then the last over it, padded to cover the longer
  // one, then the line end (which the terminal writes as CR LF).
  const std::string first = "\r" + ProgressText(Sample(123456));
  const std::string last = "\r" + ProgressText(Sample(7));
  EXPECT_EQ(shown, first + last + std::string(first.size() - last.size(), ' ') + "\r\n");
  {
    TProgressLine quiet(side, true);
    quiet.Show(Sample(1));
    quiet.Finish(Sample(1));
  }
  EXPECT_EQ(Drain(terminal), "");
  close(terminal);
  close(side);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    TProgressLine piped(pipe_ends[1], false);
    piped.Show(Sample(1));
    piped.Finish(Sample(1));
  }
  close(pipe_ends[1]);
  EXPECT_EQ(Drain(pipe_ends[0]), "");
  close(pipe_ends[0]);
}

}  // namespace
}  // namespace morvane
