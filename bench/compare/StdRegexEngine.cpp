// std::regex in the comparison: ECMAScript, icase when the translation says so.
#include "bench/compare/StdRegexEngine.h"

#include <regex>

#include "bench/compare/MatchResultsEngine.h"

namespace morvane::bench {

namespace {

// The std::regex half of TMatchResultsEngine: the template takes its types, dialect, compile step
// and search step from here.
struct TStdRegexTraits {
  using Regex = std::regex;
  using Match = std::cmatch;
  static constexpr TDialect Dialect = TDialect::Ecma;
  static constexpr std::string_view Name = "std::regex";

  static void Assign(Regex& regex, const TTranslation& t) {
    // Case is a flag for the whole regex, so it arrives in t.caseless and not as an inline switch
    // in the text.
    regex.assign(t.text, t.caseless ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
  }
  static bool Search(const char* first, const char* last, Match& match, const Regex& regex, bool prev_avail) {
    // match_prev_avail lets the library look at the byte before first. Without it, a search
    // resumed at the "b" of "ab" would see a word boundary there.
    const auto flags = prev_avail ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
    return std::regex_search(first, last, match, regex, flags);
  }
};

}  // namespace

std::unique_ptr<TEngine> MakeStdRegexEngine(TCaseFlip flip) {
  return std::make_unique<TMatchResultsEngine<TStdRegexTraits>>(flip);
}

}  // namespace morvane::bench
