// Selecting patterns and engines, loading the pages.
#include "bench/compare/Selection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace morvane::bench {

// Turns the options into what a run works on: patterns, engines and pages. Patterns and engines
// are returned as pointers into their tables, so they follow table order whatever order the
// options give, and a key asked for twice is chosen once. An empty list in the options selects the
// whole table, while an unknown key matches nothing and is not reported. LoadCorpus comes before
// CorpusSubjects, whose result points into the loaded pages.
std::vector<const TBenchPattern*> SelectedPatterns(const TOptions& options) {
  std::vector<const TBenchPattern*> chosen;
  for (const TBenchPattern& p : BenchPatterns)
    if (options.patterns.empty() || std::find(options.patterns.begin(), options.patterns.end(), p.key) != options.patterns.end())
      chosen.push_back(&p);
  return chosen;
}

// Needs an exact key; callers must handle nullptr for an unknown one.
const TBenchPattern* PatternByKey(std::string_view key) {
  for (const TBenchPattern& p : BenchPatterns)
    if (p.key == key) return &p;
  return nullptr;
}

std::vector<const TEngineInfo*> SelectedEngines(const TOptions& options) {
  std::vector<const TEngineInfo*> chosen;
  std::string skipped;
  for (const TEngineInfo& e : EngineCatalog()) {
    const bool asked =
        options.engines.empty() || std::find(options.engines.begin(), options.engines.end(), e.key) != options.engines.end();
    if (asked && e.built) chosen.push_back(&e);
    // The separator goes in only once something precedes it, so labels A and B give "A, B".
    if (asked && !e.built) skipped += (skipped.empty() ? "" : ", ") + std::string(e.label);
  }
  std::printf("engines: ");
  // The label is printed by explicit length, so it needs no terminating null.
  for (const TEngineInfo* e : chosen) std::printf("%s%.*s", e == chosen.front() ? "" : ", ", static_cast<int>(e->label.size()), e->label.data());
  std::printf("\nskipped (not installed when this program was built): %s\n", skipped.empty() ? "none" : skipped.c_str());
  return chosen;
}

// Each page adds one entry to all three lists, so one index means the same page in each.
TSubjects CorpusSubjects(const TCorpus& corpus) {
  TSubjects subjects;
  for (const TPage& page : corpus.Pages()) {
    subjects.texts.push_back(page.text);
    // Shares that own nothing: the corpus outlives every job.
    subjects.shares.emplace_back(std::shared_ptr<const std::string>(), &page.text);
    subjects.names.push_back(page.path);
  }
  subjects.bytes = corpus.TotalBytes();
  return subjects;
}

std::optional<TCorpus> LoadCorpus(const TOptions& options) {
  const std::string folder = options.corpus.empty() ? MORVANE_CORPUS_DIR : options.corpus;
  try {
    // A steady clock keeps system time changes out of the load time.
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

}  // namespace morvane::bench
