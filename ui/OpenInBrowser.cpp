#include "ui/OpenInBrowser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace morvane {
namespace {

bool IsWebAddress(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

// Waits for the child on a thread of its own: a browser may run for hours,
// and the window must neither block on it nor leave a zombie behind.
void ReapWhenDone(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// posix_spawnp searches the PATH and reports a failed exec as its result.
int Spawn(std::string_view program, const std::string& address, pid_t& pid) {
  std::string name(program);
  std::string argument(address);
  char* argv[] = {name.data(), argument.data(), nullptr};
  return posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv, environ);
}

}  // namespace

TBrowserStart OpenInBrowser(std::string_view address) {
  TBrowserStart start;
  if (!IsWebAddress(address)) {
    start.error = EINVAL;
    return start;
  }
  const std::string argument(address);
  for (std::string_view program : BrowserPrograms) {
    start.program = std::string(program);
    pid_t pid = -1;
    start.error = Spawn(program, argument, pid);
    if (start.error == 0) {
      start.pid = pid;
      ReapWhenDone(pid);
      return start;
    }
    if (start.error != ENOENT) return start;
  }
  return start;
}

}  // namespace morvane
