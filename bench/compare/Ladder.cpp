// Climbing the ladder per engine, then judging the answers size by size.
#include "bench/compare/Ladder.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace morvane::bench {

namespace {

constexpr double MiB = 1 << 20;
// Below this a median says little about growth.
constexpr double MeaningfulMs = 2;
constexpr double MinExponent = 1, MaxExponent = 3;
// Until growth is known, assume the worst a backtracking search shows here.
constexpr double AssumedExponent = 2;

// Growth exponent of time over size: the slope of log time against log size
// through the steps long enough to time well, kept within what a search of
// these patterns can show (linear to cubic); the assumed worst while fewer
// than two such steps exist.
double Exponent(const std::vector<double>& bytes, const std::vector<double>& ms) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (ms[i] < MeaningfulMs) continue;
    const double x = std::log2(bytes[i]), y = std::log2(ms[i]);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  if (n < 2) return AssumedExponent;
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return std::clamp(slope, MinExponent, MaxExponent);
}

double Exponent(const std::vector<TLadderStep>& ladder) {
  std::vector<double> bytes, ms;
  for (const TLadderStep& step : ladder) {
    bytes.push_back(static_cast<double>(step.bytes));
    ms.push_back(step.result.MedianMs());
  }
  return Exponent(bytes, ms);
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
      const TLadderStep& s = run.ladders[owners[i]][step];
      if (!s.result.Ok()) {
        run.problems[owners[i]] = s.result.message;
      } else if (!verdict.Agrees(i)) {
        run.problems[owners[i]] = std::to_string(TotalDigest(s.result.digests).count) + " matches at " +
                                  std::to_string(s.bytes >> 10) + " KiB, " +
                                  std::to_string(TotalDigest(results[static_cast<std::size_t>(verdict.reference)].digests).count) +
                                  " by " + std::string(present[static_cast<std::size_t>(verdict.reference)]->label);
      }
    }
  }
}

}  // namespace

std::vector<TJobResult> Climb(const TWorstCase& worst, const TBenchPattern& pattern, const TEngineInfo& engine,
                              const TLadderSettings& settings) {
  std::vector<TJobResult> climb;
  std::vector<double> sizes, times;
  for (std::size_t bytes = settings.first_bytes; bytes <= settings.last_bytes; bytes *= 2) {
    const auto text = std::make_shared<const std::string>(worst.make(bytes));
    const std::vector<std::string_view> subjects{*text};
    const std::vector<std::shared_ptr<const std::string>> shares{text};
    climb.push_back(RunJob(SubjectJob(engine, pattern.text, subjects, shares, settings.repeat, settings.step_limit,
                                      settings.deadline)));
    if (!climb.back().Ok()) break;
    sizes.push_back(static_cast<double>(bytes));
    times.push_back(climb.back().MedianMs());
    if (times.back() * std::pow(2.0, Exponent(sizes, times)) > static_cast<double>(settings.step_limit.count())) break;
  }
  return climb;
}

TWorstRun JudgeWorstCase(const TWorstCase& worst, const TBenchPattern& pattern,
                         const std::vector<const TEngineInfo*>& engines, std::vector<std::vector<TJobResult>> climbs,
                         const TLadderSettings& settings) {
  TWorstRun run;
  run.worst = &worst;
  run.pattern = &pattern;
  run.problems.resize(engines.size());
  for (std::vector<TJobResult>& climb : climbs) {
    std::vector<TLadderStep>& ladder = run.ladders.emplace_back();
    std::size_t bytes = settings.first_bytes;
    for (TJobResult& result : climb) {
      ladder.push_back({bytes, std::move(result)});
      bytes *= 2;
    }
  }
  JudgeSizes(run, engines);
  return run;
}

double GrowthPerDoubling(const std::vector<TLadderStep>& ladder) {
  std::size_t timed = 0;
  for (const TLadderStep& step : ladder) timed += step.result.MedianMs() >= MeaningfulMs;
  return timed < 2 ? 0 : std::pow(2.0, Exponent(ladder));
}

double ProjectedMsPerMiB(const std::vector<TLadderStep>& ladder) {
  const TLadderStep& last = ladder.back();
  const double scale = MiB / static_cast<double>(last.bytes);
  return last.result.MedianMs() * std::pow(scale, Exponent(ladder));
}

}  // namespace morvane::bench
