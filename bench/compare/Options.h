// The command line of morvane_compare.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morvane::bench {

struct TOptions {
  int repeat = 5;                         // --repeat N: runs per measurement, median reported
  std::chrono::milliseconds budget{1000};  // --budget MS: no further run once a cell took this long
  std::vector<std::string> patterns;      // --pattern NAME (repeatable); empty = all nine
  std::vector<std::string> engines;       // --engine NAME (repeatable); empty = all built
  std::string corpus;                     // --corpus DIR
  bool check_only = false;                // --check-only
  bool translations = false;              // --translations: print what each peer is given, and stop
  bool worst_cases = true;                // --no-worst-cases turns them off
  bool hostile = true;                    // --no-hostile turns the hostile patterns off
};

// The options, or nullopt after printing the problem (or the help) to out.
// help is set when --help was asked for.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& message, bool& help);

std::string Usage();

}  // namespace morvane::bench
