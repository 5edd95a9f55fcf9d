// What every mode of morvane2-grab ends with besides its results: the exit
// statuses they share and the complaint line on stderr. A single page's own
// statuses are GrabOutcome's (GrabView.h), many pages' are in ManyPages.h.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/text/TerminalText.h"

namespace morvane {

inline constexpr std::string_view ProgramName = "morvane2-grab";

// A command line that cannot be run.
inline constexpr int UsageStatus = 2;
// The results could not be made or written out.
inline constexpr int OutputFailedStatus = 1;

// "morvane2-grab: text" on stderr; on a terminal, what a page put in the
// text (an address, a reason) is made visible (TerminalText.h).
inline void Complain(std::string_view text) {
  const std::string shown = isatty(STDERR_FILENO) ? TerminalVisible(text) : std::string(text);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(ProgramName.size()), ProgramName.data(),
               static_cast<int>(shown.size()), shown.data());
}

}  // namespace morvane
