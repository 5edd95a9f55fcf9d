// Synthetic pages on which a backtracking search can turn quadratic: long runs
// in which every position starts an attempt that scans far ahead and fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::bench {

struct TWorstCase {
  std::string_view key;
  std::string_view label;
  std::string_view pattern_key;  // a key of BenchPatterns
  std::string (*make)(std::size_t bytes);
};

const std::vector<TWorstCase>& WorstCases();

// piece repeated to exactly `bytes` bytes (the last copy cut short).
std::string RepeatTo(std::string_view piece, std::size_t bytes);

}  // namespace morvane::bench
