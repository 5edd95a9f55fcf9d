// morvane_compare: TPattern beside PCRE2 (interpreter and JIT), RE2,
// Boost.Regex and std::regex on the page corpus and on synthetic worst cases.
// Every engine's match lists are checked against the others' before any time
// is reported. --check-only compares TPattern's answers (groups included) with
// PCRE2's and exits 0 when they are the same, 1 when not, 77 when it cannot
// check (no PCRE2 in this build, no corpus).
#include <cstdio>
#include <optional>
#include <string>

#include "bench/compare/Modes.h"
#include "bench/compare/Options.h"

int main(int argc, char** argv) {
  using namespace morvane::bench;
  std::string message;
  bool help = false;
  const std::optional<TOptions> options = ParseOptions(argc, argv, message, help);
  if (!options) {
    std::fprintf(help ? stdout : stderr, "%s", message.c_str());
    return help ? 0 : ExitUsage;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines appear as they are made
  if (options->translations) return ShowTranslations(*options);
  return options->check_only ? Check(*options) : Compare(*options);
}
