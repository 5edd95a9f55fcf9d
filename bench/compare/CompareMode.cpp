// The comparison: a plan of tasks, run in lanes, judged, reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "bench/compare/Floor.h"
#include "bench/compare/Hostile.h"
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
//
// On the corpus, the engines of lane 0 are measured in rounds: each round
// runs every engine once, after a warm-up run, so that a slow spell of the
// machine falls on all of them alike instead of on the one being measured.
// An engine takes no further round once its timed runs have used the budget.
// A side lane's engine runs all its runs in one job.
struct TPlan {
  std::vector<TTask> tasks;
  std::vector<const TBenchPattern*> patterns;  // corpus patterns, in task order
  // For each corpus pattern and engine, the tasks whose results make its
  // result, in round order.
  std::vector<std::vector<std::vector<std::size_t>>> corpus_tasks;
  // For each corpus pattern, the tasks of the do-nothing engine, one a round.
  std::vector<std::vector<std::size_t>> floor_tasks;
  std::size_t corpus_task_count = 0;     // the worst cases' tasks follow
  std::vector<const TWorstCase*> worst;  // worst cases, in task order
  std::size_t worst_task_count = 0;      // then the hostile cases', a task per case and engine
  std::vector<const TEngineInfo*> hostile_engines;
};

void PlanCorpus(TPlan& plan, const std::vector<const TBenchPattern*>& patterns,
                const std::vector<const TEngineInfo*>& engines, const TSubjects& corpus, const TRunSettings& settings) {
  for (const TBenchPattern* p : patterns) {
    plan.patterns.push_back(p);
    auto& per_engine = plan.corpus_tasks.emplace_back(engines.size());
    std::vector<std::shared_ptr<double>> spent_by_engine;  // ms of timed runs so far
    for (std::size_t e = 0; e < engines.size(); ++e) spent_by_engine.push_back(std::make_shared<double>(0));
    auto& floor = plan.floor_tasks.emplace_back();
    for (int round = 0; round < settings.repeat; ++round) {
      TJob null_job = PatternJob(*p, NullEngine(), corpus, settings);
      null_job.repeat = 1;
      null_job.warmup = 1;
      floor.push_back(plan.tasks.size());
      plan.tasks.push_back({0, [=] { return std::vector<TJobResult>{RunJob(null_job)}; }});
      for (std::size_t e = 0; e < engines.size(); ++e) {
        const TEngineInfo* engine = engines[e];
        if (engine->lane != 0 && round > 0) continue;
        TJob job = PatternJob(*p, *engine, corpus, settings);
        if (engine->lane == 0) {
          job.repeat = 1;
          job.warmup = 1;
        }
        std::shared_ptr<double> spent = spent_by_engine[e];
        per_engine[e].push_back(plan.tasks.size());
        plan.tasks.push_back({engine->lane, [=] {
                                if (round > 0 && *spent >= static_cast<double>(settings.budget.count()))
                                  return std::vector<TJobResult>{};
                                if (round == 0) Progress(p->label, *engine);
                                TJobResult result = RunJob(job);
                                for (double ms : result.run_ms) *spent += ms;
                                return std::vector<TJobResult>{std::move(result)};
                              }});
      }
    }
  }
}

// The engines of the hostile table: TPattern on its paths, PCRE2 JIT, RE2.
std::vector<const TEngineInfo*> HostileEngines(const std::vector<const TEngineInfo*>& engines) {
  constexpr std::string_view Keys[] = {OurEngineKey, BacktrackingEngineKey, LinearEngineKey, PikeEngineKey,
                                       "pcre2-jit", "re2"};
  std::vector<const TEngineInfo*> chosen;
  for (const TEngineInfo* e : engines)
    for (std::string_view key : Keys)
      if (e->key == key) chosen.push_back(e);
  return chosen;
}

TPlan MakePlan(const std::vector<const TBenchPattern*>& patterns, const std::vector<const TEngineInfo*>& engines,
               const TSubjects* corpus, const TRunSettings& settings, const TLadderSettings* ladder, bool hostile) {
  TPlan plan;
  if (corpus) PlanCorpus(plan, patterns, engines, *corpus, settings);
  plan.corpus_task_count = plan.tasks.size();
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
  plan.worst_task_count = plan.tasks.size();
  if (hostile) {
    plan.hostile_engines = HostileEngines(engines);
    for (const THostileCase& h : HostileCases())
      for (const TEngineInfo* e : plan.hostile_engines)
        plan.tasks.push_back({0, [=, &h] {
                                Progress(h.label, *e);
                                return RunHostile(h, *e, ladder ? ladder->repeat : settings.repeat);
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
                              options.worst_cases ? &ladder : nullptr, options.hostile);
  std::vector<std::vector<TJobResult>> results = RunInLanes(plan.tasks, SideLaneDeadline);

  std::vector<TPatternRun> runs;
  std::vector<TJobResult> floors;  // the do-nothing engine, per pattern
  for (std::size_t p = 0; p < plan.patterns.size(); ++p) {
    TJobResult floor = std::move(results[plan.floor_tasks[p].front()].front());
    for (std::size_t r = 1; r < plan.floor_tasks[p].size(); ++r)
      MergeRound(floor, std::move(results[plan.floor_tasks[p][r]].front()), static_cast<int>(r + 1));
    floors.push_back(std::move(floor));
    std::vector<TJobResult> per_engine;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      const std::vector<std::size_t>& rounds = plan.corpus_tasks[p][e];
      TJobResult merged = std::move(results[rounds.front()].front());
      for (std::size_t r = 1; r < rounds.size(); ++r)
        for (TJobResult& more : results[rounds[r]]) MergeRound(merged, std::move(more), static_cast<int>(r + 1));
      per_engine.push_back(std::move(merged));
    }
    runs.push_back(JudgePattern(*plan.patterns[p], engines, std::move(per_engine), subjects, settings));
  }
  std::size_t task = plan.corpus_task_count;
  std::vector<TWorstRun> worst;
  for (const TWorstCase* w : plan.worst) {
    std::vector<std::vector<TJobResult>> climbs;
    for (std::size_t e = 0; e < engines.size(); ++e) climbs.push_back(std::move(results[task++]));
    worst.push_back(JudgeWorstCase(*w, *PatternByKey(w->pattern_key), engines, std::move(climbs), ladder));
  }

  if (have_corpus) {
    PrintAnswers(stdout, runs, engines);
    PrintTimes(stdout, runs, engines, subjects.bytes);
    PrintFloor(stdout, runs, engines, floors, subjects.bytes, MeasureFloor(subjects.texts, options.repeat));
    PrintSearchPaths(stdout, runs, engines);
    PrintFreshObjects(stdout, runs, engines);
  }
  if (options.worst_cases) PrintWorstCases(stdout, worst, runs, engines, subjects.bytes);
  std::vector<THostileRun> hostile;
  if (options.hostile) {
    for (const THostileCase& h : HostileCases()) {
      THostileRun& run = hostile.emplace_back();
      run.hostile = &h;
      for (std::size_t e = 0; e < plan.hostile_engines.size(); ++e) run.sizes.push_back(std::move(results[task++]));
    }
    PrintHostile(stdout, hostile, plan.hostile_engines);
  }
  PrintMemory(stdout, runs, worst, engines, subjects.bytes);
  PrintTargets(stdout, have_corpus ? runs : std::vector<TPatternRun>{}, engines, hostile, plan.hostile_engines);
  return 0;
}


}  // namespace morvane::bench
