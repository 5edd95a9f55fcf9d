// The guard of every answer: TPattern (Automatic, and the linear path alone,
// with the lazy DFA and with the Pike VM alone) against PCRE2, whole matches
// and groups, on the pages and on the worst cases.
#include <cstdio>

#include "bench/compare/Ladder.h"
#include "bench/compare/Modes.h"
#include "bench/compare/Selection.h"

namespace morvane::bench {

namespace {

// The check runs the worst cases too, small enough for a quadratic engine.
constexpr std::size_t CheckWorstCaseBytes = std::size_t{32} << 10;

// TPattern on its Automatic and Linear paths and the PCRE2 engine that this
// build has, JIT first.
std::vector<const TEngineInfo*> CheckEngines() {
  const TEngineInfo* ours = FindEngine(OurEngineKey);
  const TEngineInfo* linear = FindEngine(LinearEngineKey);
  const TEngineInfo* pike = FindEngine(PikeEngineKey);
  for (const std::string_view key : {"pcre2-jit", "pcre2"})
    if (const TEngineInfo* peer = FindEngine(key); peer && peer->built) return {ours, linear, pike, peer};
  return {};
}

}  // namespace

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
    bool agree = true;
    for (std::size_t e = 0; e < engines.size(); ++e) agree = agree && run.verdict.Agrees(e);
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
  std::printf("%s\n", same ? "TPattern gives PCRE2's answers, groups included, on its Automatic and Linear "
                           "paths (the lazy DFA, and the Pike VM alone)"
                           : "TPattern's answers differ from PCRE2's");
  return same ? 0 : ExitMismatch;
}


}  // namespace morvane::bench
