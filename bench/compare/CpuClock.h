// The CPU time of the calling thread, in ms. Runs are timed by it rather than
// by the wall clock so that time spent waiting for a core on a busy machine
// is not counted as the engine's.
#pragma once

#include <time.h>

namespace morvane::bench {

inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace morvane::bench
