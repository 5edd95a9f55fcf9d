// The printed report of morvane_compare: answers first, then times, rates,
// the harness floor, the search paths, the fresh-object workload, the worst
// cases, the hostile patterns and memory. A time is shown only for an
// engine whose answers agree with the consensus; any other cell says why not.
#pragma once

#include <cstdio>
#include <vector>

#include "bench/compare/Comparison.h"
#include "bench/compare/Floor.h"
#include "bench/compare/Hostile.h"
#include "bench/compare/Ladder.h"

namespace morvane::bench {

void PrintAnswers(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines);

// The comparison: TPattern (Automatic) and its peers.
void PrintTimes(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                std::size_t corpus_bytes);

// What the harness costs of its own (floors: the do-nothing engine per
// pattern), beside the fastest engine; and the memchr floor of reading the pages.
void PrintFloor(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                const std::vector<TJobResult>& floors, std::size_t corpus_bytes, const TFloor& memchr);

// TPattern's three search paths side by side.
void PrintSearchPaths(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines);

// TPattern and PCRE2 JIT with a fresh object, compiled anew, for each page.
void PrintFreshObjects(std::FILE* out, const std::vector<TPatternRun>& runs,
                       const std::vector<const TEngineInfo*>& engines);

void PrintMemory(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<TWorstRun>& worst,
                 const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes);

// The hostile patterns: time per subject size, TPattern's growth, errors.
void PrintHostile(std::FILE* out, const std::vector<THostileRun>& runs, const std::vector<const TEngineInfo*>& engines);

// The speed goals, each beside this run's figure.
void PrintTargets(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                  const std::vector<THostileRun>& hostile, const std::vector<const TEngineInfo*>& hostile_engines);

void PrintWorstCases(std::FILE* out, const std::vector<TWorstRun>& worst, const std::vector<TPatternRun>& runs,
                     const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes);

}  // namespace morvane::bench
