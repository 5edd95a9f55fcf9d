// Boost.Regex in the comparison: Perl syntax with the s modifier forced on.
#include "bench/compare/BoostEngine.h"

#include <boost/regex.hpp>

#include "bench/compare/MatchResultsEngine.h"

namespace morvane::bench {

namespace {

struct TBoostTraits {
  using Regex = boost::regex;
  using Match = boost::cmatch;
  static constexpr TDialect Dialect = TDialect::Boost;
  static constexpr std::string_view Name = "Boost.Regex";

  static void Assign(Regex& regex, const TTranslation& t) {
    // The perl flag alone leaves the dot's treatment of newlines to the match flags. With mod_s a
    // dot crosses them, so (.*?) can span lines.
    regex.assign(t.text, boost::regex::perl | boost::regex::mod_s);
  }
  static bool Search(const char* first, const char* last, Match& match, const Regex& regex, bool prev_avail) {
    // match_prev_avail lets \b and ^ read the character at first[-1], so it may be set only when
    // first lies past the start of the subject.
    const auto flags = prev_avail ? boost::match_default | boost::match_prev_avail : boost::match_default;
    return boost::regex_search(first, last, match, regex, flags);
  }
};

}  // namespace

std::unique_ptr<TEngine> MakeBoostEngine(TCaseFlip flip) {
  return std::make_unique<TMatchResultsEngine<TBoostTraits>>(flip);
}

}  // namespace morvane::bench
