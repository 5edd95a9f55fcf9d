// The hostile cases and their runs; see Hostile.h.
#include "bench/compare/Hostile.h"

#include <memory>

#include "bench/compare/WorstCases.h"

namespace morvane::bench {

namespace {

// A deadline per run that a linear engine never comes near.
constexpr std::chrono::seconds HostileDeadline{60};
// Runs beyond the first stop once they have used this much.
constexpr std::chrono::milliseconds HostileBudget{500};

// `bytes` bytes of `piece` repeated, ending with `tail`.
std::string RunThen(std::string_view piece, std::size_t bytes, std::string_view tail) {
  return RepeatTo(piece, bytes - tail.size()) + std::string(tail);
}

std::string As(std::size_t bytes) { return RunThen("a", bytes, "!b"); }
std::string Xs(std::size_t bytes) { return RunThen("x", bytes, "!y"); }
std::string Words(std::size_t bytes) { return RunThen("word ", bytes, "!"); }
std::string WordsToTheEnd(std::size_t bytes) { return RunThen("word ", bytes, "end"); }
std::string AsThenC(std::size_t bytes) { return RunThen("a", bytes, "cb"); }
std::string Address(std::size_t bytes) { return RunThen("a", bytes, "@!"); }
std::string Fields(std::size_t bytes) { return RunThen("a,", bytes, "xP"); }
std::string Digits(std::size_t bytes) { return RunThen("1", bytes, " x"); }

}  // namespace

const std::vector<THostileCase>& HostileCases() {
  static const std::vector<THostileCase> cases{
      {"alternatives that overlap", "(a|aa)+b", As},
      {"a repeat inside a repeat", "(a+)+b", As},
      {"two repeats inside a repeat", "(x+x+)+y", Xs},
      {"words to the end of the line", "^(\\w+\\s?)*$", Words},
      // The one that matches: a backtracker settles it on its first path,
      // with a choice point a word, and a matcher that runs out of room for
      // them at some size must not get slower a byte past it.
      {"words to the end of the line, and there", "^(\\w+\\s?)*$", WordsToTheEnd, true},
      {"a loop of greedy scans", "(.*a){8}b", AsThenC},
      {"e-mail validator, nested groups",
       "^([a-zA-Z0-9])(([\\-.]|[_]+)?([a-zA-Z0-9]+))*(@){1}[a-z0-9]+[.]{1}(([a-z]{2,3})|([a-z]{2,3}[.]{1}[a-z]{2,3}))$",
       Address},
      {"lazy fields up to a marker", "(.*?,){11}P", Fields},
      {"six greedy runs before a literal", "a*a*a*a*a*a*b", As},
      {"digit groups", "^(\\d+\\s?)+$", Digits},
  };
  return cases;
}

std::string THostileCase::Name() const {
  // Patterns longer than this make a table too wide to read.
  constexpr std::size_t LongestShown = 24;
  std::string name = pattern.size() <= LongestShown ? std::string(pattern) : std::string(label);
  return matches ? name + ", matching" : name;
}

std::vector<TJobResult> RunHostile(const THostileCase& hostile, const TEngineInfo& engine, int repeat) {
  std::vector<TJobResult> results;
  for (std::size_t bytes : HostileSizes) {
    const auto text = std::make_shared<const std::string>(hostile.make(bytes));
    const std::vector<std::string_view> subjects{*text};
    const std::vector<std::shared_ptr<const std::string>> shares{text};
    results.push_back(
        RunJob(SubjectJob(engine, hostile.pattern, subjects, shares, repeat, HostileBudget, HostileDeadline)));
    if (results.back().status == TJobStatus::Failed) break;  // past the deadline: larger sizes would be too
  }
  return results;
}

}  // namespace morvane::bench
