// morvane_bench: compile time of the grabber's patterns, and the time to list
// every match of each over the page corpus, as Google Benchmark reports it.
//
// The corpus (MORVANE_CORPUS_DIR, or --corpus=DIR before the benchmark's own
// options) is loaded whole before the first benchmark runs. Search benchmarks
// report bytes per second over the corpus, the number of matches and the
// process's peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench/Corpus.h"
#include "bench/Patterns.h"
#include "bench/PeakMemory.h"
#include "engine/Pattern.h"

namespace morvane::bench {
namespace {

constexpr std::string_view CorpusOption = "--corpus=";

void CompilePattern(benchmark::State& state, std::string_view text) {
  TPattern pattern;
  pattern.SetExpression(text);
  for (auto _ : state) {
    pattern.CompileExpression();
    benchmark::DoNotOptimize(pattern.Program().data());
  }
}

// Every match of the pattern in one page, as the grabber lists them.
std::int64_t CountMatches(TPattern& pattern, const std::string& page) {
  std::int64_t matches = 0;
  for (bool found = pattern.Exec(page); found; found = pattern.ExecNext()) ++matches;
  return matches;
}

void SearchCorpus(benchmark::State& state, std::string_view text, const TCorpus* corpus) {
  TPattern pattern;
  pattern.SetExpression(text);
  std::int64_t matches = 0;
  try {
    for (auto _ : state) {
      matches = 0;
      for (const TPage& page : corpus->Pages()) matches += CountMatches(pattern, page.text);
      benchmark::DoNotOptimize(matches);
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus->TotalBytes()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["peak_rss"] = benchmark::Counter(static_cast<double>(PeakResidentBytes()),
                                                  benchmark::Counter::kDefaults,
                                                  benchmark::Counter::OneK::kIs1024);
}

// Takes --corpus=DIR out of the arguments; the rest go to the benchmark library.
std::string TakeCorpusOption(int& argc, char** argv) {
  std::string folder = MORVANE_CORPUS_DIR;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], CorpusOption.data(), CorpusOption.size()) == 0)
      folder = argv[i] + CorpusOption.size();
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return folder;
}

void RegisterAll(const TCorpus* corpus) {
  for (std::size_t i = 0; i < GrabberPatternCount; ++i) {
    const TBenchPattern& p = BenchPatterns[i];
    benchmark::RegisterBenchmark(("Compile/" + std::string(p.key)).c_str(), CompilePattern, p.text);
  }
  if (corpus == nullptr) return;
  for (std::size_t i = 0; i < GrabberPatternCount; ++i) {
    const TBenchPattern& p = BenchPatterns[i];
    benchmark::RegisterBenchmark(("Search/" + std::string(p.key)).c_str(), SearchCorpus, p.text, corpus)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
  using namespace morvane::bench;
  const std::string folder = TakeCorpusOption(argc, argv);
  TCorpus corpus;
  try {
    corpus = TCorpus::Load(folder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "morvane_bench: %s; search benchmarks skipped\n", error.what());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RegisterAll(corpus.Empty() ? nullptr : &corpus);
  std::printf("corpus: %zu pages, %zu bytes from %s\n", corpus.Pages().size(), corpus.TotalBytes(),
              folder.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
