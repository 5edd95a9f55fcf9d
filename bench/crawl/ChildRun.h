// A client run as a child process, its output thrown away, and what the
// kernel counted for it at its exit: the benches' one way to time and weigh
// morvane2-grab, wget and the others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morvane::bench {

struct TChildRun {
  double wall = 0;    // seconds
  double user = 0;    // CPU seconds of the child, in user space
  double system = 0;  // and in the kernel
  std::size_t peak_bytes = 0;  // its highest resident set size
  int status = -1;    // the exit status, -1 when it did not exit
};

// Runs args[0] (found on PATH) with the rest, standard output and error to
// /dev/null, and waits for it.
TChildRun RunChild(const std::vector<std::string>& args);

}  // namespace morvane::bench
