// Running a piece of work in a child process, so that an engine that crashes,
// overflows its stack or never ends costs one answer, not the whole program,
// and so that each engine's peak memory is its own.
//
// The child runs the work on a thread with a large stack (some engines recurse
// once per character of a match), writes the work's answer to a pipe and
// exits. The parent waits for the answer up to a deadline and kills the child
// when it passes.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace morvane::bench {

struct TIsolatedOutcome {
  bool answered = false;
  std::string answer;   // what the work returned, when answered
  std::string failure;  // how the child ended otherwise
};

// A child that has been started and not yet waited for.
struct TRunningChild {
  int pid = -1;
  int fd = -1;  // read end of its answer pipe
  std::string failure;  // set when it could not be started
};

// Starts work in a child and returns at once; FinishIsolated collects it.
// The caller must be single-threaded when it starts a child.
TRunningChild StartIsolated(const std::function<std::string()>& work);
TIsolatedOutcome FinishIsolated(const TRunningChild& child, std::chrono::seconds deadline);

// Both in one: start, then wait up to the deadline.
TIsolatedOutcome RunIsolated(const std::function<std::string()>& work, std::chrono::seconds deadline);

}  // namespace morvane::bench
