// A side lane's answer: the results of its tasks, in order.
#include "bench/compare/Lanes.h"

#include <map>

#include <sched.h>

#include "bench/compare/Isolated.h"
#include "bench/compare/Wire.h"

namespace morvane::bench {

namespace {

std::string RunLane(const std::vector<TTask>& tasks, int lane) {
  TWireWriter writer;
  for (const TTask& task : tasks) {
    if (task.lane != lane) continue;
    const std::vector<TJobResult> results = task.run();
    writer.Put<std::uint64_t>(results.size());
    for (const TJobResult& r : results) WriteResult(writer, r);
  }
  return writer.Bytes();
}

void ReadLane(const TIsolatedOutcome& outcome, const std::vector<TTask>& tasks, int lane,
              std::vector<std::vector<TJobResult>>& results) {
  if (!outcome.answered) {
    TJobResult failed;
    failed.message = "its lane ended: " + outcome.failure;
    for (std::size_t t = 0; t < tasks.size(); ++t)
      if (tasks[t].lane == lane) results[t] = {failed};
    return;
  }
  TWireReader reader(outcome.answer);
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    if (tasks[t].lane != lane) continue;
    results[t].resize(reader.Get<std::uint64_t>());
    for (TJobResult& r : results[t]) r = ReadResult(reader);
  }
}

// Lane 0 measures every engine that the ratios compare, so it keeps to one
// processor: a core that another tenant of the machine shares runs at about
// half speed, and a job that landed there would carry that into its engine's
// time alone. The side lanes get the other processors. Nothing is pinned on a
// machine of one processor.
class TPinning {
 public:
  TPinning() {
    if (sched_getaffinity(0, sizeof all_, &all_) != 0 || CPU_COUNT(&all_) < 2) return;
    int cpu = sched_getcpu();
    if (cpu < 0 || !CPU_ISSET(cpu, &all_)) return;
    CPU_ZERO(&lane_zero_);
    CPU_SET(cpu, &lane_zero_);
    cpu_set_t others = all_;
    CPU_CLR(cpu, &others);
    active_ = sched_setaffinity(0, sizeof others, &others) == 0;
  }
  // The side lanes have started: this process keeps to its one processor.
  void SideLanesStarted() {
    if (active_) sched_setaffinity(0, sizeof lane_zero_, &lane_zero_);
  }
  ~TPinning() {
    if (active_) sched_setaffinity(0, sizeof all_, &all_);
  }
  TPinning(const TPinning&) = delete;
  TPinning& operator=(const TPinning&) = delete;

 private:
  cpu_set_t all_{};
  cpu_set_t lane_zero_{};
  bool active_ = false;
};

}  // namespace

std::vector<std::vector<TJobResult>> RunInLanes(const std::vector<TTask>& tasks, std::chrono::seconds lane_deadline) {
  TPinning pinning;
  std::map<int, TRunningChild> side;
  for (const TTask& task : tasks)
    if (task.lane != 0 && !side.contains(task.lane))
      side[task.lane] = StartIsolated([&tasks, lane = task.lane] { return RunLane(tasks, lane); });
  pinning.SideLanesStarted();
  std::vector<std::vector<TJobResult>> results(tasks.size());
  for (std::size_t t = 0; t < tasks.size(); ++t)
    if (tasks[t].lane == 0) results[t] = tasks[t].run();
  for (const auto& [lane, child] : side) ReadLane(FinishIsolated(child, lane_deadline), tasks, lane, results);
  return results;
}

}  // namespace morvane::bench
