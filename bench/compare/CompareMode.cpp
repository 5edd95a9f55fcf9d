// The comparison: a plan of tasks, run in lanes, judged, reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/compare/Floor.h"
#include "bench/compare/Ladder.h"
#include "bench/compare/Lanes.h"
#include "bench/compare/Modes.h"
#include "bench/compare/Report.h"
#include "bench/compare/Selection.h"

namespace morvane::bench {

namespace {

// A side lane has no deadline of its own beyond that of its jobs.
constexpr std::chrono::seconds SideLaneDeadline{1800};

void Progress(std::string_view what, const TEngineInfo& engine) {
  std::fprintf(stderr, "  %.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(engine.label.size()),
               engine.label.data());
}

// Every measurement of the comparison as tasks: first the corpus, pattern by
// pattern, then the worst cases; engines in catalog order within each.
struct TPlan {
  std::vector<TTask> tasks;
  std::vector<const TBenchPattern*> patterns;  // corpus patterns, in task order
  std::vector<const TWorstCase*> worst;        // worst cases, in task order
};

TPlan MakePlan(const std::vector<const TBenchPattern*>& patterns, const std::vector<const TEngineInfo*>& engines,
               const TSubjects* corpus, const TRunSettings& settings, const TLadderSettings* ladder) {
  TPlan plan;
  if (corpus)
    for (const TBenchPattern* p : patterns) {
      plan.patterns.push_back(p);
      for (const TEngineInfo* e : engines)
        plan.tasks.push_back({e->lane, [=] {
                                Progress(p->label, *e);
                                return std::vector<TJobResult>{RunJob(PatternJob(*p, *e, *corpus, settings))};
                              }});
    }
  if (ladder)
    for (const TWorstCase& w : WorstCases()) {
      const TBenchPattern* p = PatternByKey(w.pattern_key);
      if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) continue;
      plan.worst.push_back(&w);
      for (const TEngineInfo* e : engines)
        plan.tasks.push_back({e->lane, [=, &w] {
                                Progress(w.label, *e);
                                return Climb(w, *p, *e, *ladder);
                              }});
    }
  return plan;
}

// Other work on the machine shows in every time; say how much there was.
void PrintLoad() {
  double one_minute = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one_minute) != 1) one_minute = 0;
    std::fclose(f);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("machine: %u cores, load average %.1f at the start%s\n", cores, one_minute,
              one_minute > cores / 2.0 ? " (other work is running: times are noisy)" : "");
}

}  // namespace

int Compare(const TOptions& options) {
  PrintLoad();
  const auto patterns = SelectedPatterns(options);
  const auto engines = SelectedEngines(options);
  const std::optional<TCorpus> corpus = LoadCorpus(options);
  const bool have_corpus = corpus && !corpus->Empty();
  const TSubjects subjects = have_corpus ? CorpusSubjects(*corpus) : TSubjects{};
  const TRunSettings settings{options.repeat, options.budget, false, std::chrono::seconds(120)};
  TLadderSettings ladder;
  ladder.repeat = std::min(options.repeat, ladder.repeat);

  const TPlan plan = MakePlan(patterns, engines, have_corpus ? &subjects : nullptr, settings,
                              options.worst_cases ? &ladder : nullptr);
  std::vector<std::vector<TJobResult>> results = RunInLanes(plan.tasks, SideLaneDeadline);

  std::size_t task = 0;
  std::vector<TPatternRun> runs;
  for (const TBenchPattern* p : plan.patterns) {
    std::vector<TJobResult> per_engine;
    for (std::size_t e = 0; e < engines.size(); ++e) per_engine.push_back(std::move(results[task++].front()));
    runs.push_back(JudgePattern(*p, engines, std::move(per_engine), subjects, settings));
  }
  std::vector<TWorstRun> worst;
  for (const TWorstCase* w : plan.worst) {
    std::vector<std::vector<TJobResult>> climbs;
    for (std::size_t e = 0; e < engines.size(); ++e) climbs.push_back(std::move(results[task++]));
    worst.push_back(JudgeWorstCase(*w, *PatternByKey(w->pattern_key), engines, std::move(climbs), ladder));
  }

  if (have_corpus) {
    PrintAnswers(stdout, runs, engines);
    PrintTimes(stdout, runs, engines, subjects.bytes, MeasureFloor(subjects.texts, options.repeat));
  }
  if (options.worst_cases) PrintWorstCases(stdout, worst, runs, engines, subjects.bytes);
  PrintMemory(stdout, runs, worst, engines, subjects.bytes);
  return 0;
}


}  // namespace morvane::bench
