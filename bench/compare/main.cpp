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

#include "bench/Corpus.h"
#include "bench/Patterns.h"
#include "bench/compare/Comparison.h"
#include "bench/compare/Floor.h"
#include "bench/compare/Ladder.h"
#include "bench/compare/Options.h"
#include "bench/compare/Report.h"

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

std::vector<TPatternRun> RunCorpus(const std::vector<const TBenchPattern*>& patterns,
                                   const std::vector<const TEngineInfo*>& engines, const TSubjects& subjects,
                                   const TRunSettings& settings) {
  std::vector<TPatternRun> runs;
  for (const TBenchPattern* p : patterns) {
    std::fprintf(stderr, "  %.*s ...\n", static_cast<int>(p->label.size()), p->label.data());
    runs.push_back(RunPattern(*p, engines, subjects, settings));
  }
  return runs;
}

std::vector<TWorstRun> RunWorstCases(const std::vector<const TBenchPattern*>& patterns,
                                     const std::vector<const TEngineInfo*>& engines, const TLadderSettings& settings) {
  std::vector<TWorstRun> runs;
  for (const TWorstCase& w : WorstCases()) {
    const TBenchPattern* p = PatternByKey(w.pattern_key);
    if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) continue;
    std::fprintf(stderr, "  worst case: %.*s ...\n", static_cast<int>(w.label.size()), w.label.data());
    runs.push_back(RunWorstCase(w, *p, engines, settings));
  }
  return runs;
}

int Compare(const TOptions& options) {
  const auto patterns = SelectedPatterns(options);
  const auto engines = SelectedEngines(options);
  const std::optional<TCorpus> corpus = LoadCorpus(options);
  std::vector<TPatternRun> runs;
  std::size_t corpus_bytes = 0;
  if (corpus && !corpus->Empty()) {
    const TSubjects subjects = CorpusSubjects(*corpus);
    corpus_bytes = subjects.bytes;
    runs = RunCorpus(patterns, engines, subjects, {options.repeat, options.budget, false, std::chrono::seconds(120)});
    PrintAnswers(stdout, runs, engines);
    PrintTimes(stdout, runs, engines, corpus_bytes, MeasureFloor(subjects.texts, options.repeat));
  }
  std::vector<TWorstRun> worst;
  if (options.worst_cases) {
    TLadderSettings ladder;
    ladder.repeat = std::min(options.repeat, ladder.repeat);
    worst = RunWorstCases(patterns, engines, ladder);
    PrintWorstCases(stdout, worst, runs, engines, corpus_bytes);
  }
  PrintMemory(stdout, runs, worst, engines, corpus_bytes);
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
  std::vector<TPatternRun> runs = RunCorpus(SelectedPatterns(options), engines, subjects, settings);
  for (const TWorstCase& w : WorstCases()) {
    TSubjects one;
    one.texts.push_back({});
    const std::string text = w.make(CheckWorstCaseBytes);
    one.texts[0] = text;
    one.names.push_back(std::string(w.label));
    one.bytes = text.size();
    runs.push_back(RunPattern(*PatternByKey(w.pattern_key), engines, one, settings));
  }
  bool same = true;
  for (const TPatternRun& run : runs) {
    const bool agree = run.verdict.Agrees(0) && run.verdict.Agrees(1);
    same = same && agree;
    const TDigest total = run.verdict.reference >= 0 ? TotalDigest(run.results[0].digests) : TDigest{};
    std::printf("%-8s %.*s: %llu matches\n", agree ? "same" : "DIFFERS", static_cast<int>(run.pattern->label.size()),
                run.pattern->label.data(), static_cast<unsigned long long>(total.count));
    for (std::size_t e = 0; e < engines.size(); ++e) {
      if (!run.differences[e].empty()) std::printf("  %s\n", run.differences[e].c_str());
      if (!run.results[e].Ok()) std::printf("  %.*s: %s\n", static_cast<int>(engines[e]->label.size()), engines[e]->label.data(), run.results[e].message.c_str());
    }
  }
  std::printf("%s\n", same ? "TPattern gives PCRE2's answers, groups included"
                           : "TPattern's answers differ from PCRE2's");
  return same ? 0 : ExitMismatch;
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
  return options->check_only ? Check(*options) : Compare(*options);
}
