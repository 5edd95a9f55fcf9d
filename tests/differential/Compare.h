// Runs one generated case through TPattern and PCRE2 and compares every
// match of the search sequence: Exec, then ExecNext while it finds one, and
// for PCRE2 the same starts (after an empty match, one character further).
// TPattern searches on its Automatic path, and on its Linear path (the lazy
// DFA first) wherever that takes the pattern.
#pragma once

#include <cstddef>
#include <string>

#include "tests/differential/CaseGenerator.h"

namespace morvane::differential {

enum class TVerdictKind {
  Same,         // both found the same matches, or both none
  Differ,       // an unexplained difference: a fault of one engine or the generator
  GaveUp,       // an engine hit its match or memory limit: nothing to compare
  PcreRefused,  // PCRE2 does not take the pattern (and TPattern did)
};

struct TVerdict {
  TVerdictKind kind = TVerdictKind::Same;
  std::size_t matches = 0;  // matches compared
  std::string detail;       // for Differ: both sides in full
};

TVerdict Compare(const TCase& c);

// The case as escaped text: both patterns, modifiers, options and subject.
std::string Describe(const TCase& c);

}  // namespace morvane::differential
