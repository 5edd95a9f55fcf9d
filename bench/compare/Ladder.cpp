// Climbing the ladder per engine, then judging the answers size by size.
#include "bench/compare/Ladder.h"

#include <algorithm>
#include <cmath>

namespace morvane::bench {

namespace {

constexpr double MiB = 1 << 20;
// Below this a median says little about growth.
constexpr double MeaningfulMs = 0.05;
// Until growth is known, assume the worst a backtracking search shows here.
constexpr double AssumedExponent = 2;

double Exponent(const std::vector<TLadderStep>& ladder) {
  if (ladder.size() < 2) return AssumedExponent;
  const double before = ladder[ladder.size() - 2].result.MedianMs();
  const double now = ladder.back().result.MedianMs();
  if (before < MeaningfulMs || now < MeaningfulMs) return AssumedExponent;
  const double sizes = static_cast<double>(ladder.back().bytes) / static_cast<double>(ladder[ladder.size() - 2].bytes);
  return std::max(1.0, std::log(now / before) / std::log(sizes));
}

std::vector<TLadderStep> Climb(const TWorstCase& worst, const TBenchPattern& pattern, const TEngineInfo& engine,
                               const TLadderSettings& settings) {
  std::vector<TLadderStep> ladder;
  for (std::size_t bytes = settings.first_bytes; bytes <= settings.last_bytes; bytes *= 2) {
    const std::string text = worst.make(bytes);
    const std::vector<std::string_view> subjects{text};
    TJob job;
    job.engine = &engine;
    job.pattern = pattern.text;
    job.subjects = &subjects;
    job.repeat = settings.repeat;
    job.budget = settings.step_limit;
    job.deadline = settings.deadline;
    ladder.push_back({bytes, RunJob(job), true});
    if (!ladder.back().result.Ok()) break;
    const double next_ms = ladder.back().result.MedianMs() * std::pow(2.0, Exponent(ladder));
    if (next_ms > static_cast<double>(settings.step_limit.count())) break;
  }
  return ladder;
}

// Engines that reached the same size must agree there.
void JudgeSizes(TWorstRun& run, const std::vector<const TEngineInfo*>& engines) {
  for (std::size_t step = 0;; ++step) {
    std::vector<const TEngineInfo*> present;
    std::vector<TJobResult> results;
    std::vector<std::size_t> owners;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      if (step >= run.ladders[e].size()) continue;
      present.push_back(engines[e]);
      results.push_back(run.ladders[e][step].result);
      owners.push_back(e);
    }
    if (present.empty()) return;
    const TVerdict verdict = Judge(present, results);
    for (std::size_t i = 0; i < owners.size(); ++i) {
      TLadderStep& s = run.ladders[owners[i]][step];
      if (!s.result.Ok()) {
        run.problems[owners[i]] = s.result.message;
      } else if (!verdict.Agrees(i)) {
        s.agrees = false;
        run.problems[owners[i]] = std::to_string(TotalDigest(s.result.digests).count) + " matches at " +
                                  std::to_string(s.bytes >> 10) + " KiB, " +
                                  std::to_string(TotalDigest(results[static_cast<std::size_t>(verdict.reference)].digests).count) +
                                  " by " + std::string(present[static_cast<std::size_t>(verdict.reference)]->label);
      }
    }
  }
}

}  // namespace

TWorstRun RunWorstCase(const TWorstCase& worst, const TBenchPattern& pattern,
                       const std::vector<const TEngineInfo*>& engines, const TLadderSettings& settings) {
  TWorstRun run;
  run.worst = &worst;
  run.pattern = &pattern;
  run.problems.resize(engines.size());
  for (const TEngineInfo* engine : engines) run.ladders.push_back(Climb(worst, pattern, *engine, settings));
  JudgeSizes(run, engines);
  return run;
}

double GrowthPerDoubling(const std::vector<TLadderStep>& ladder) {
  if (ladder.size() < 2) return 0;
  const double before = ladder[ladder.size() - 2].result.MedianMs();
  const double now = ladder.back().result.MedianMs();
  return before < MeaningfulMs ? 0 : now / before;
}

double ProjectedMsPerMiB(const std::vector<TLadderStep>& ladder) {
  const TLadderStep& last = ladder.back();
  const double scale = MiB / static_cast<double>(last.bytes);
  return last.result.MedianMs() * std::pow(scale, Exponent(ladder));
}

}  // namespace morvane::bench
