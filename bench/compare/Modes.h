// The three things morvane_compare can do; each returns the exit status.
#pragma once

#include "bench/compare/Options.h"

namespace morvane::bench {

inline constexpr int ExitMismatch = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitSkipped = 77;  // CTest's SKIP_RETURN_CODE

// Every selected engine on every selected pattern and worst case; the report.
int Compare(const TOptions& options);

// TPattern's answers, groups included, against PCRE2's.
int Check(const TOptions& options);

// What each peer is given for each pattern.
int ShowTranslations(const TOptions& options);

}  // namespace morvane::bench
