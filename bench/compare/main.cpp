// morvane_compare: TPattern beside PCRE2 (interpreter and JIT), RE2,
// Boost.Regex and std::regex on the page corpus and on synthetic worst cases.
// Every engine's match lists are checked against the others' before any time
// is reported. --check-only compares TPattern's answers (groups included) with
// PCRE2's and exits 0 when they are the same, 1 when not, 77 when it cannot
// check (no PCRE2 in this build, no corpus).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "bench/Corpus.h"
#include "bench/Patterns.h"
#include "bench/compare/Comparison.h"
#include "bench/compare/Floor.h"
#include "bench/compare/Ladder.h"
#include "bench/compare/Lanes.h"
#include "bench/compare/Options.h"
#include "bench/compare/Report.h"
#include "bench/compare/Translate.h"
#include "engine/Pattern.h"

namespace morvane::bench {
namespace {

constexpr int ExitMismatch = 1;
constexpr int ExitUsage = 2;
constexpr int ExitSkipped = 77;  // CTest's SKIP_RETURN_CODE
// The check runs the worst cases too, small enough for a quadratic engine.
constexpr std::size_t CheckWorstCaseBytes = std::size_t{32} << 10;

std::vector<const TBenchPattern*> SelectedPatterns(const TOptions& options) {
  std::vector<const TBenchPattern*> chosen;
  for (const TBenchPattern& p : BenchPatterns)
    if (options.patterns.empty() || std::find(options.patterns.begin(), options.patterns.end(), p.key) != options.patterns.end())
      chosen.push_back(&p);
  return chosen;
}

const TBenchPattern* PatternByKey(std::string_view key) {
  for (const TBenchPattern& p : BenchPatterns)
    if (p.key == key) return &p;
  return nullptr;
}

// The engines asked for (all by default) that this build has; says which it skips.
std::vector<const TEngineInfo*> SelectedEngines(const TOptions& options) {
  std::vector<const TEngineInfo*> chosen;
  std::string skipped;
  for (const TEngineInfo& e : EngineCatalog()) {
    const bool asked =
        options.engines.empty() || std::find(options.engines.begin(), options.engines.end(), e.key) != options.engines.end();
    if (asked && e.built) chosen.push_back(&e);
    if (asked && !e.built) skipped += (skipped.empty() ? "" : ", ") + std::string(e.label);
  }
  std::printf("engines: ");
  for (const TEngineInfo* e : chosen) std::printf("%s%.*s", e == chosen.front() ? "" : ", ", static_cast<int>(e->label.size()), e->label.data());
  std::printf("\nskipped (not installed when this program was built): %s\n", skipped.empty() ? "none" : skipped.c_str());
  return chosen;
}

TSubjects CorpusSubjects(const TCorpus& corpus) {
  TSubjects subjects;
  for (const TPage& page : corpus.Pages()) {
    subjects.texts.push_back(page.text);
    subjects.names.push_back(page.path);
  }
  subjects.bytes = corpus.TotalBytes();
  return subjects;
}

std::optional<TCorpus> LoadCorpus(const TOptions& options) {
  const std::string folder = options.corpus.empty() ? MORVANE_CORPUS_DIR : options.corpus;
  try {
    const auto start = std::chrono::steady_clock::now();
    TCorpus corpus = TCorpus::Load(folder);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("corpus: %zu pages, %zu bytes, from %s (loaded in %.0f ms)\n", corpus.Pages().size(),
                corpus.TotalBytes(), folder.c_str(), ms);
    return corpus;
  } catch (const std::exception& error) {
    std::printf("corpus: %s\n", error.what());
    return std::nullopt;
  }
}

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

// TPattern and the PCRE2 engine that this build has, JIT first.
std::vector<const TEngineInfo*> CheckEngines() {
  const TEngineInfo* ours = FindEngine(OurEngineKey);
  for (const std::string_view key : {"pcre2-jit", "pcre2"})
    if (const TEngineInfo* peer = FindEngine(key); peer && peer->built) return {ours, peer};
  return {};
}

int Check(const TOptions& options) {
  const auto engines = CheckEngines();
  if (engines.empty()) {
    std::printf("check skipped: this build has no PCRE2 to compare with\n");
    return ExitSkipped;
  }
  const std::optional<TCorpus> corpus = LoadCorpus(options);
  if (!corpus || corpus->Empty()) {
    std::printf("check skipped: no corpus\n");
    return ExitSkipped;
  }
  const TSubjects subjects = CorpusSubjects(*corpus);
  const TRunSettings settings{1, std::chrono::milliseconds(0), true, std::chrono::seconds(120)};
  std::vector<std::pair<std::string, TPatternRun>> runs;
  for (const TBenchPattern* p : SelectedPatterns(options))
    runs.emplace_back(p->label, RunPattern(*p, engines, subjects, settings));
  for (const TWorstCase& w : WorstCases()) {
    const std::string text = w.make(CheckWorstCaseBytes);
    TSubjects one;
    one.texts.push_back(text);
    one.names.emplace_back(w.label);
    one.bytes = text.size();
    runs.emplace_back("worst case " + std::string(w.label), RunPattern(*PatternByKey(w.pattern_key), engines, one, settings));
  }
  bool same = true;
  for (const auto& [label, run] : runs) {
    const bool agree = run.verdict.Agrees(0) && run.verdict.Agrees(1);
    same = same && agree;
    std::printf("%-8s %s: %llu matches\n", agree ? "same" : "DIFFERS", label.c_str(),
                static_cast<unsigned long long>(TotalDigest(run.results[0].digests).count));
    for (std::size_t e = 0; e < engines.size(); ++e) {
      if (!run.differences[e].empty()) std::printf("  %s\n", run.differences[e].c_str());
      if (!run.results[e].Ok())
        std::printf("  %.*s: %s\n", static_cast<int>(engines[e]->label.size()), engines[e]->label.data(),
                    run.results[e].message.c_str());
    }
  }
  std::printf("%s\n", same ? "TPattern gives PCRE2's answers, groups included"
                           : "TPattern's answers differ from PCRE2's");
  return same ? 0 : ExitMismatch;
}

// What each peer is asked, pattern by pattern.
int ShowTranslations(const TOptions& options) {
  constexpr std::pair<TDialect, std::string_view> Dialects[] = {
      {TDialect::Pcre2, "PCRE2"}, {TDialect::Re2, "RE2"}, {TDialect::Boost, "Boost.Regex"}, {TDialect::Ecma, "std::regex"}};
  for (const TBenchPattern* p : SelectedPatterns(options)) {
    std::printf("%.*s\n  TPattern     %.*s\n", static_cast<int>(p->label.size()), p->label.data(),
                static_cast<int>(p->text.size()), p->text.data());
    for (const auto& [dialect, name] : Dialects) {
      try {
        const TTranslation t = Translate(p->text, dialect, &TPattern::FlipCase);
        std::printf("  %-12.*s %s%s\n", static_cast<int>(name.size()), name.data(), t.text.c_str(),
                    t.caseless ? "   (icase)" : "");
      } catch (const EUntranslatable& error) {
        std::printf("  %-12.*s no exact translation: %s\n", static_cast<int>(name.size()), name.data(), error.what());
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
  using namespace morvane::bench;
  std::string message;
  bool help = false;
  const std::optional<TOptions> options = ParseOptions(argc, argv, message, help);
  if (!options) {
    std::fprintf(help ? stdout : stderr, "%s", message.c_str());
    return help ? 0 : ExitUsage;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines appear as they are made
  if (options->translations) return ShowTranslations(*options);
  return options->check_only ? Check(*options) : Compare(*options);
}
