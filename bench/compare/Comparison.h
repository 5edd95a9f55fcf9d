// Running every selected engine on every selected pattern over one set of
// subjects, and judging their answers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Patterns.h"
#include "bench/compare/Job.h"
#include "bench/compare/Verdict.h"

namespace morvane::bench {

struct TSubjects {
  std::vector<std::string_view> texts;
  // The same texts by shared ownership, for the engines that take a share
  // (Engine.h); empty when the texts have none.
  std::vector<std::shared_ptr<const std::string>> shares;
  std::vector<std::string> names;  // for messages: page paths
  std::size_t bytes = 0;
};

struct TRunSettings {
  int repeat = 5;
  std::chrono::milliseconds budget{1500};
  bool groups = false;
  std::chrono::seconds deadline{60};
};

struct TPatternRun {
  const TBenchPattern* pattern = nullptr;
  std::vector<TJobResult> results;       // one per engine
  TVerdict verdict;
  std::vector<std::string> differences;  // per engine: where it differs, with an example
};

// The job of one engine on one pattern over the subjects.
TJob PatternJob(const TBenchPattern& pattern, const TEngineInfo& engine, const TSubjects& subjects,
                const TRunSettings& settings);

// The verdict on results (one per engine), with an example of each difference.
TPatternRun JudgePattern(const TBenchPattern& pattern, const std::vector<const TEngineInfo*>& engines,
                         std::vector<TJobResult> results, const TSubjects& subjects, const TRunSettings& settings);

// Both, one engine after another.
TPatternRun RunPattern(const TBenchPattern& pattern, const std::vector<const TEngineInfo*>& engines,
                       const TSubjects& subjects, const TRunSettings& settings);

}  // namespace morvane::bench
