// Hostile patterns: the classic ones on which a backtracking search takes
// time exponential, or a high power, in the subject's length, each over
// subjects of 64 KiB, 512 KiB and 1 MiB that hold the text every match needs
// (so that no shortcut skips the work) and give the pattern no match, or a
// match only at their very end, and one that matches the whole subject.
// TPattern (Automatic) should grow in proportion to the subject; PCRE2 JIT
// runs with its default limits and reports what it gives up on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bench/compare/Job.h"

namespace morvane::bench {

struct THostileCase {
  std::string_view label;
  std::string_view pattern;  // in TPattern's syntax
  std::string (*make)(std::size_t bytes);
  bool matches = false;  // the subject matches, whole

  // How a report names it: the pattern, or the label for a long one.
  std::string Name() const;
};

const std::vector<THostileCase>& HostileCases();

inline constexpr std::size_t HostileSizes[] = {std::size_t{64} << 10, std::size_t{512} << 10, std::size_t{1} << 20};

// One engine on one case: one result per size, smallest first.
std::vector<TJobResult> RunHostile(const THostileCase& hostile, const TEngineInfo& engine, int repeat);

// The results of every engine on one case.
struct THostileRun {
  const THostileCase* hostile = nullptr;
  std::vector<std::vector<TJobResult>> sizes;  // per engine, one per size
};

}  // namespace morvane::bench
