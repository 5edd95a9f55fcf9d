// The printed report of morvane_compare: answers first, then times, rates,
// the memchr floor, memory, and the worst cases. A time is shown only for an
// engine whose answers agree with the consensus; any other cell says why not.
#pragma once

#include <cstdio>
#include <vector>

#include "bench/compare/Comparison.h"
#include "bench/compare/Floor.h"
#include "bench/compare/Ladder.h"

namespace morvane::bench {

void PrintAnswers(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines);

void PrintTimes(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                std::size_t corpus_bytes, const TFloor& floor);

void PrintMemory(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<TWorstRun>& worst,
                 const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes);

void PrintWorstCases(std::FILE* out, const std::vector<TWorstRun>& worst, const std::vector<TPatternRun>& runs,
                     const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes);

}  // namespace morvane::bench
