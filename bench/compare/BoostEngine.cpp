// Boost.Regex in the comparison: Perl syntax with the s modifier forced on;
// searches after the first tell it that the text before the start exists.
#include "bench/compare/BoostEngine.h"

#include <boost/regex.hpp>

#include "bench/compare/SearchLoop.h"

namespace morvane::bench {

namespace {

class TBoostEngine final : public TEngine {
 public:
  explicit TBoostEngine(TCaseFlip flip) : flip_(flip) {}

  void Compile(std::string_view pattern) override {
    const TTranslation t = Translate(pattern, TDialect::Boost, flip_);
    try {
      regex_.assign(t.text, boost::regex::perl | boost::regex::mod_s);
    } catch (const std::exception& error) {
      throw EEngine(std::string("Boost.Regex compile: ") + error.what() + " in " + t.text);
    }
    groups_ = static_cast<int>(regex_.mark_count());
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    ListBySearch(subject, match_, out, [this](const char* first, const char* last, bool prev_avail) {
      const auto flags = prev_avail ? boost::match_default | boost::match_prev_avail : boost::match_default;
      try {
        return boost::regex_search(first, last, match_, regex_, flags);
      } catch (const std::exception& error) {
        throw EEngine(std::string("Boost.Regex match: ") + error.what());
      }
    });
  }

 private:
  TCaseFlip flip_;
  boost::regex regex_;
  boost::cmatch match_;
  int groups_ = 0;
};

}  // namespace

std::unique_ptr<TEngine> MakeBoostEngine(TCaseFlip flip) { return std::make_unique<TBoostEngine>(flip); }

}  // namespace morvane::bench
