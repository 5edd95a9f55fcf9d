// The reference search, for tests only: every start position tried in turn
// by a plain recursive reading of the program, with none of the shortcuts of
// the search (hints, plans, listings) or of the matchers (follow tests, run
// memos, chain tables, unrolling). It is slow and obviously right, and the
// shortcut tests and the differential tests compare the engine against it.
//
// It reads only what any user of TPattern can: the compiled Program() and the
// object's settings, with the case inversion passed in (TPattern has no
// getter for it).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Pattern.h"

namespace morvane::test {

// A match as GroupOffset and GroupLength give it: 1-based offsets, -1 unset.
struct TReferenceGroup {
  std::int32_t offset = -1;
  std::int32_t length = -1;
  bool operator==(const TReferenceGroup&) const = default;
};
using TReferenceMatch = std::array<TReferenceGroup, 15>;

struct TReferenceResult {
  enum Kind { NoMatch, Match, Error, GaveUp };
  Kind kind = NoMatch;
  TReferenceMatch match{};   // Match
  std::int32_t error = 0;    // Error: the code the engine would raise
};

// What the reference needs besides the object.
struct TReferenceOptions {
  TPattern::CaseFlipFn flip;       // empty: TPattern::FlipCase
  std::int64_t budget = 10'000'000;  // node visits of the whole search before it gives up
};

// One search of the object's stored subject from a 1-based offset, as
// ExecPos does it (the object is compiled first; its compile errors and
// 1005/1006 are raised as EPattern by that, not reported here).
TReferenceResult ReferenceSearch(TPattern& pattern, std::int32_t offset, const TReferenceOptions& options = {});

// Every match of Exec on subject followed by ExecNext, as far as they go: the
// last element is the result that ended the sequence (NoMatch, Error or GaveUp).
std::vector<TReferenceResult> ReferenceSequence(TPattern& pattern, std::string_view subject,
                                                const TReferenceOptions& options = {});

}  // namespace morvane::test
