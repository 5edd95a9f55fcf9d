// One case searched on each search path (TPattern::TSearchPath), the Linear
// one in each of its ways (LinearEngines.h: the lazy DFA with the groups by
// the backtracker or by the linear matcher, the linear matcher alone), and
// the answers compared: the match fuzz target and the
// differential test of the linear path both use it. A search sequence is ExecPos from an offset (Exec
// from offset 1), then ExecNext while it finds something; each step's result
// and all fifteen groups, and the error that may end the sequence, must be
// the same on every path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/LinearEngines.h"
#include "fuzz/FuzzCase.h"

namespace morvane::fuzz {

// One search of a sequence: its result, or the code it raised (then the
// sequence ends), and the groups as GroupOffset and GroupLength give them.
struct TStep {
  bool found = false;
  std::int32_t error = 0;
  std::array<std::int32_t, 30> groups{};  // offset and length of each group
  bool operator==(const TStep&) const = default;
};
using TSequence = std::vector<TStep>;

// The sequence of a case on one path, on a fresh object with the case's
// settings, at most `most` searches long (the subject's matches, one more
// than its length at the most, when not given). match_limit bounds the
// backtracker (Backtracking path); engines the matchers of the Linear path.
inline constexpr std::size_t WholeSequence = static_cast<std::size_t>(-1);
TSequence SearchSequence(const TFuzzCase& c, std::int32_t offset, TPattern::TSearchPath path,
                         std::int64_t match_limit, std::size_t most = WholeSequence,
                         TLinearEngines engines = TLinearEngines::DfaFirst);

struct TPathVerdict {
  enum Kind {
    Same,          // every path gave the same steps
    NotLinear,     // the linear path does not take the pattern, and says so (1018, LinearTime false)
    CompileError,  // the pattern does not compile (the same error on every path)
    GaveUp,        // the backtracker passed match_limit or its memory: nothing to compare
    Differ,        // a fault: detail says where
  };
  Kind kind = Same;
  std::size_t matches = 0;  // matches compared
  bool dfa_answered = false;  // the lazy DFA answered every search of the Linear path
  TSequence backtracking;   // the Backtracking path's steps
  std::string detail;
};

TPathVerdict ComparePaths(const TFuzzCase& c, std::int32_t offset, std::int64_t match_limit,
                          std::size_t most = WholeSequence);

// A sequence as text, for a report.
std::string Describe(const TSequence& sequence);

}  // namespace morvane::fuzz
