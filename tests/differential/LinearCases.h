// Random cases for the differential test of the linear path against the
// backtracker: patterns drawn from the whole syntax but back references
// (choices, groups, every quantifier greedy and lazy, counted repeats on
// simple and complex operands, sets with ranges and Russian alphabets, class
// escapes, anchors, word edges, comments, inline modifier groups, the zero
// character), under every setting (modifiers i r s g m x, character lists,
// paired separators, case inversions), on short subjects that may hold a zero
// byte, searched from a random offset. Nothing is left out for the sake of
// an engine: every pattern means one thing, the backtracker's, and a pattern
// that the linear path does not take must say so.
#pragma once

#include <cstdint>
#include <random>

#include "fuzz/FuzzCase.h"

namespace morvane::differential {

struct TLinearCase {
  fuzz::TFuzzCase settings;  // pattern, subject and settings
  std::int32_t offset = 1;   // where the first search starts
};

// Draws cases; the same seed gives the same cases on every machine.
class TLinearCaseGenerator {
 public:
  explicit TLinearCaseGenerator(std::uint64_t seed) : random_(seed) {}
  TLinearCase Next();

 private:
  std::mt19937_64 random_;
};

}  // namespace morvane::differential
