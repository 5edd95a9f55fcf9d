// Parsing the command line; names are checked against the catalogs.
#include "bench/compare/Options.h"

#include <charconv>
#include <string_view>

#include "bench/Patterns.h"
#include "bench/compare/Engines.h"

namespace morvane::bench {

namespace {

// The bounds are repeated as plain text in the --repeat and --budget messages in ParseOptions, so
// a change here needs the same change there.
constexpr int MaxRepeat = 1000;
constexpr int MaxBudgetMs = 3'600'000;

// from_chars stops at the first character that is no digit, so the test on end refuses "5x"; a
// leading space or plus sign is an error as well. On a false return value may still have been
// written, for example with 1001 for --repeat, so the callers give up at once rather than use it.
bool ParseInt(std::string_view text, int low, int high, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool KnownPattern(std::string_view key) {
  for (const TBenchPattern& p : BenchPatterns)
    if (p.key == key) return true;
  return false;
}

std::string PatternKeys() {
  std::string keys;
  for (const TBenchPattern& p : BenchPatterns) keys += (keys.empty() ? "" : ", ") + std::string(p.key);
  return keys;
}

std::string EngineKeys() {
  std::string keys;
  for (const TEngineInfo& e : EngineCatalog()) keys += (keys.empty() ? "" : ", ") + std::string(e.key);
  return keys;
}

}  // namespace

std::string Usage() {
  return "usage: morvane_compare [--repeat N] [--budget MS] [--pattern NAME]... [--engine NAME]...\n"
         "                       [--corpus DIR] [--no-worst-cases] [--no-hostile] [--check-only]\n"
         "                       [--translations]\n"
         "  patterns: " + PatternKeys() + "\n  engines:  " + EngineKeys() + "\n";
}

// Arguments are handled strictly left to right and the first problem ends the parse, so an unknown
// option before --help gives the error, and one after it gives the help.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& message, bool& help) {
  TOptions options;
  help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    const std::string_view value = has_value ? argv[i + 1] : "";
    // Yields nullopt so that a branch can report and leave in one statement; help stays false,
    // which tells an error from a request for help.
    auto fail = [&](const std::string& why) {
      message = why + "\n" + Usage();
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
      message = Usage();
      return std::nullopt;
    } else if (arg == "--check-only") {
      options.check_only = true;
    } else if (arg == "--translations") {
      options.translations = true;
    } else if (arg == "--no-worst-cases") {
      options.worst_cases = false;
    } else if (arg == "--no-hostile") {
      options.hostile = false;
    } else if (!has_value && (arg == "--repeat" || arg == "--budget" || arg == "--pattern" || arg == "--engine" ||
                              arg == "--corpus")) {
      // Standing before the branches that take a value, this lets them use value without testing
      // has_value again. Flags without a value were matched earlier and may come last.
      return fail(std::string(arg) + " needs a value");
    } else if (arg == "--repeat") {
      if (!ParseInt(value, 1, MaxRepeat, options.repeat)) return fail("--repeat takes a number from 1 to 1000");
      // Steps over the value, which the loop would otherwise read as an option of its own.
      ++i;
    } else if (arg == "--budget") {
      int ms = 0;
      if (!ParseInt(value, 0, MaxBudgetMs, ms)) return fail("--budget takes milliseconds from 0 to 3600000");
      options.budget = std::chrono::milliseconds(ms);
      ++i;
    } else if (arg == "--pattern") {
      if (!KnownPattern(value)) return fail("unknown pattern '" + std::string(value) + "'");
      // Repeated options add up in the order given, and a name given twice is stored twice.
      options.patterns.emplace_back(value);
      ++i;
    } else if (arg == "--engine") {
      if (FindEngine(value) == nullptr) return fail("unknown engine '" + std::string(value) + "'");
      options.engines.emplace_back(value);
      ++i;
    } else if (arg == "--corpus") {
      options.corpus = value;
      ++i;
    } else {
      return fail("unknown option '" + std::string(arg) + "'");
    }
  }
  return options;
}

}  // namespace morvane::bench
