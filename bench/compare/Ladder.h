// Worst cases measured on a ladder of sizes: each engine runs a case at
// 4 KiB, then at twice the size, and so on up to 1 MiB, but stops climbing
// when the growth it has shown so far says that the next size would take
// longer than a step may take. An engine that turns quadratic thus costs a
// second, not hours, and the report still shows its growth and what 1 MiB
// would cost it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "bench/compare/Comparison.h"
#include "bench/compare/WorstCases.h"

namespace morvane::bench {

struct TLadderStep {
  std::size_t bytes = 0;
  TJobResult result;
};

struct TWorstRun {
  const TWorstCase* worst = nullptr;
  const TBenchPattern* pattern = nullptr;
  std::vector<std::vector<TLadderStep>> ladders;  // per engine, smallest size first
  std::vector<std::string> problems;              // per engine: failure or disagreement
};

inline constexpr std::size_t LadderFirstBytes = std::size_t{4} << 10;
inline constexpr std::size_t LadderLastBytes = std::size_t{1} << 20;

struct TLadderSettings {
  int repeat = 3;
  std::chrono::milliseconds step_limit{300};  // predicted time above which climbing stops
  std::size_t first_bytes = LadderFirstBytes;
  std::size_t last_bytes = LadderLastBytes;
  std::chrono::seconds deadline{30};
};

// One engine's climb: one result per size, smallest first.
std::vector<TJobResult> Climb(const TWorstCase& worst, const TBenchPattern& pattern, const TEngineInfo& engine,
                              const TLadderSettings& settings);

// The verdict, size by size, on the climbs of all engines (one per engine).
TWorstRun JudgeWorstCase(const TWorstCase& worst, const TBenchPattern& pattern,
                         const std::vector<const TEngineInfo*>& engines, std::vector<std::vector<TJobResult>> climbs,
                         const TLadderSettings& settings);

// Time growth per doubling of the input, fitted over the steps; 0 when too
// few steps took long enough to tell.
double GrowthPerDoubling(const std::vector<TLadderStep>& ladder);

// The median time of the last step, scaled to 1 MiB by the growth seen.
double ProjectedMsPerMiB(const std::vector<TLadderStep>& ladder);

}  // namespace morvane::bench
