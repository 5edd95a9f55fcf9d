// Running measurement tasks in lanes: lane 0 in this process, one task after
// another; every other lane in a process of its own, started first and
// running its tasks one after another at the same time as lane 0.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "bench/compare/Job.h"

namespace morvane::bench {

struct TTask {
  int lane = 0;
  std::function<std::vector<TJobResult>()> run;  // each job of a task runs in a child of its own
};

// The results of every task, in task order. A lane that ends without an
// answer (or passes the deadline) gives each of its tasks one failed result.
std::vector<std::vector<TJobResult>> RunInLanes(const std::vector<TTask>& tasks, std::chrono::seconds lane_deadline);

}  // namespace morvane::bench
