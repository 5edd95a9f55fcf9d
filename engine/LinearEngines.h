// Which matchers the Linear search path runs, until one module picks the
// matcher for every search: the lazy DFA (LazyDfa.h) finds the match's
// bounds, and the backtracker its groups over that span under a budget in
// proportion to it, the linear matcher over the span past that budget; the
// linear matcher alone searches when the DFA does not take the pattern or
// gives up. Tests choose the other ways to compare each with the other
// paths, and read how often the DFA answered. Both are kept per thread:
// searches on other threads go on as they were.
#pragma once

#include <cstdint>

namespace morvane {

enum class TLinearEngines : std::uint8_t {
  DfaFirst,        // the default
  DfaThenPikeVm,   // the groups over the DFA's span by the linear matcher at once
  PikeVmOnly,      // the linear matcher alone
};

void SetLinearEngines(TLinearEngines engines);
TLinearEngines LinearEngines();

// What the DFA did with the Linear searches of this thread.
struct TDfaCounts {
  std::int64_t answered = 0;   // found the match, or that there is none
  std::int64_t gave_up = 0;    // its cache thrashed
  std::int64_t not_taken = 0;  // the pattern or the settings are not for it
};
TDfaCounts& DfaCounts();

}  // namespace morvane
