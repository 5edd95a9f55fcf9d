// posix_spawn and wait4: the child's own resources, not the bench's.
#include "bench/crawl/ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

// Starts a program with the bench's own environment, blocks until it ends, and turns the kernel's
// accounting for that one process into seconds and bytes.
extern char** environ;

namespace morvane::bench {

namespace {

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

constexpr std::size_t BytesPerKiB = 1024;  // ru_maxrss counts kibibytes on Linux

}  // namespace

TChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the call; args must hold at least the program
  // name, since argv[0] is what gets looked up.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TChildRun run;
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp returns its error instead of setting errno; on failure the result keeps its
  // defaults, zero figures and status -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.user = Seconds(usage.ru_utime);
  run.system = Seconds(usage.ru_stime);
  run.peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * BytesPerKiB;
  // An exit with code 3 gives 3; a child killed by a signal has no exit code and gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace morvane::bench
