// One measurement: one engine, one pattern, a list of subjects. The engine
// lists every match of every subject, several times over; each run is timed
// and its answers are digested, and all runs must give the same answers.
// The job runs in a child process (Isolated.h), which also gives it a peak
// memory figure of its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compare/Engines.h"
#include "bench/compare/MatchList.h"

namespace morvane::bench {

struct TJob {
  const TEngineInfo* engine = nullptr;
  std::string_view pattern;
  const std::vector<std::string_view>* subjects = nullptr;
  // The subjects by shared ownership (Engine.h's ListShared), or nullptr.
  const std::vector<std::shared_ptr<const std::string>>* shares = nullptr;
  int repeat = 5;
  int warmup = 0;  // untimed runs first, so that a job of few runs times a warm engine
  // No further run starts once the runs so far have taken this long.
  std::chrono::milliseconds budget{2000};
  bool groups = false;      // digest the groups as well as the whole matches
  bool keep_spans = false;  // hand back the spans of the first run
  std::chrono::seconds deadline{60};
};

enum class TJobStatus { Ok, Untranslatable, EngineError, Failed };

struct TJobResult {
  TJobStatus status = TJobStatus::Failed;
  std::string message;              // why, when not Ok
  int spans_per_match = 1;          // the whole match, and its groups when asked for
  std::vector<double> run_ms;       // CPU ms of each run
  std::vector<TDigest> digests;     // one per subject
  std::vector<TSpan> spans;         // all subjects' spans, when kept
  std::size_t base_bytes = 0;       // resident memory when the child started
  std::size_t peak_bytes = 0;       // peak resident memory of the child

  bool Ok() const { return status == TJobStatus::Ok; }
  double MedianMs() const;
  std::size_t OwnPeakBytes() const { return peak_bytes > base_bytes ? peak_bytes - base_bytes : 0; }
};

TJobResult RunJob(const TJob& job);

// The job of an engine on one synthetic subject (the worst cases, the hostile
// patterns): subjects holds that one text, shares a share of it, and both
// must outlive the job.
TJob SubjectJob(const TEngineInfo& engine, std::string_view pattern, const std::vector<std::string_view>& subjects,
                const std::vector<std::shared_ptr<const std::string>>& shares, int repeat,
                std::chrono::milliseconds budget, std::chrono::seconds deadline);

// Adds the runs of a later round of the same job to `into`: its times and
// peak; a round that failed or gave other answers makes the whole a failure.
void MergeRound(TJobResult& into, TJobResult round, int round_number);

// The median of a set of run times, in ms; 0 for none.
double Median(std::vector<double> ms);

class TWireWriter;
class TWireReader;
// A result in the byte form that crosses from a child process to its parent.
void WriteResult(TWireWriter& w, const TJobResult& r);
TJobResult ReadResult(TWireReader& r);

}  // namespace morvane::bench
