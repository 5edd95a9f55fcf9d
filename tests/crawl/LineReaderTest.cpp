// The list reader on a pipe: its lines, and its ready call, which what it
// uses may outlive only until the reader lets go of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/crawl/LineReader.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

// Bounds the waits for the reader's thread, which polls every 100 ms.
constexpr auto ReaderBound = 10s;

struct TPipe {
  int fds[2] = {-1, -1};
  TPipe() { EXPECT_EQ(pipe(fds), 0); }
  ~TPipe() {
    for (const int fd : fds)
      if (fd >= 0) close(fd);
  }
  void Write(std::string_view text) const {
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWriting() {
    close(fds[1]);
    fds[1] = -1;
  }
};

TEST(LineReader, ReadsLinesToTheEnd) {
  TPipe pipe;
  TLineReader reader(pipe.fds[0]);
  pipe.Write("a\r\nb\n\nc");
  pipe.CloseWriting();
  std::vector<std::string> lines;
  for (const auto until = std::chrono::steady_clock::now() + ReaderBound;
       !reader.Ended() && std::chrono::steady_clock::now() < until;) {
    if (std::optional<std::string> line = reader.Next())
      lines.push_back(*line);
    else
      std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(reader.Ended());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(reader.Error(), "");
}

// The reader calls the ready call on its own thread; once OnReady has
// replaced it, the old call may use what has gone, so it must have ended.
TEST(LineReader, AReadyCallLetGoOfHasEnded) {
  TPipe pipe;
  TLineReader reader(pipe.fds[0]);
  std::atomic<bool> entered{false}, left{false};
  reader.OnReady([&] {
    if (entered.exchange(true)) return;
    std::this_thread::sleep_for(300ms);
    left = true;
  });
  pipe.Write("line\n");
  for (const auto until = std::chrono::steady_clock::now() + ReaderBound;
       !entered && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(entered);
  reader.OnReady(nullptr);
  EXPECT_TRUE(left) << "OnReady returned while the call it replaced was running";
}

}  // namespace
}  // namespace morvane
