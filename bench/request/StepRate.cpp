// How many steps of SearchStepLimit a second of searching is on this
// machine, the measure behind the own pattern's default bound
// (DefaultOwnStepLimit, app/PageExtraction.h): searches that never end by
// themselves, one for each way of spending steps (the backtracker's node
// visits, with a back reference's compares, and the linear matcher's
// states), each run to a fixed limit and timed to its error 1019.
//
//   morvane_step_rate [STEPS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/page/PageExtraction.h"
#include "engine/Pattern.h"

namespace {

struct TCase {
  const char* what;
  const char* pattern;
  std::string subject;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace morvane;
  const long long steps = argc > 1 ? std::atoll(argv[1]) : DefaultOwnStepLimit;
  std::string spaced;
  while (spaced.size() < (64u << 20)) spaced += "ab cd ";
  const TCase cases[] = {
      {"doubled words over one 1 MB word (backtracker, back reference)", "(\\w+)\\s+\\1",
       std::string(1 << 20, 'a')},
      {"(.*)\\1x over 100 KB (backtracker, back reference)", "(.*)\\1x", std::string(100'000, 'a') + "bx"},
      {"^(\\w+\\s?)*$ over 64 MB of short words (linear matcher)", "^(\\w+\\s?)*$", spaced + "!"},
  };
  std::printf("steps: %lld (the own pattern's default: %lld)\n\n", steps,
              static_cast<long long>(DefaultOwnStepLimit));
  std::printf("| search | ended by | seconds | million steps a second |\n|---|---|---|---|\n");
  for (const TCase& c : cases) {
    TPattern pattern;
    pattern.SetExpression(c.pattern);
    pattern.SetSearchStepLimit(steps);
    const auto started = std::chrono::steady_clock::now();
    int code = 0;
    try {
      pattern.Exec(c.subject);
    } catch (const EPattern& error) {
      code = error.Code();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (code == SearchStepLimitCode)
      std::printf("| %s | 1019 | %.2f | %.0f |\n", c.what, seconds, static_cast<double>(steps) / seconds / 1e6);
    else
      std::printf("| %s | its end (code %d) before the limit | %.2f | — |\n", c.what, code, seconds);
  }
  return 0;
}
