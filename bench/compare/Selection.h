// What a run of morvane_compare works on: the patterns and engines that the
// options select, and the pages.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "bench/Corpus.h"
#include "bench/Patterns.h"
#include "bench/compare/Comparison.h"
#include "bench/compare/Options.h"

namespace morvane::bench {

std::vector<const TBenchPattern*> SelectedPatterns(const TOptions& options);
const TBenchPattern* PatternByKey(std::string_view key);

// The engines asked for (all by default) that this build has; prints them and
// the ones it skips.
std::vector<const TEngineInfo*> SelectedEngines(const TOptions& options);

// The pages of --corpus or of MORVANE_CORPUS_DIR; prints what was loaded, or
// why nothing was.
std::optional<TCorpus> LoadCorpus(const TOptions& options);
TSubjects CorpusSubjects(const TCorpus& corpus);

}  // namespace morvane::bench
