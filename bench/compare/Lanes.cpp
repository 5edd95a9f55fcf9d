// A side lane's answer: the results of its tasks, in order.
#include "bench/compare/Lanes.h"

#include <map>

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

}  // namespace

std::vector<std::vector<TJobResult>> RunInLanes(const std::vector<TTask>& tasks, std::chrono::seconds lane_deadline) {
  std::map<int, TRunningChild> side;
  for (const TTask& task : tasks)
    if (task.lane != 0 && !side.contains(task.lane))
      side[task.lane] = StartIsolated([&tasks, lane = task.lane] { return RunLane(tasks, lane); });
  std::vector<std::vector<TJobResult>> results(tasks.size());
  for (std::size_t t = 0; t < tasks.size(); ++t)
    if (tasks[t].lane == 0) results[t] = tasks[t].run();
  for (const auto& [lane, child] : side) ReadLane(FinishIsolated(child, lane_deadline), tasks, lane, results);
  return results;
}

}  // namespace morvane::bench
