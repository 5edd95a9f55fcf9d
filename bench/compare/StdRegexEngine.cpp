// std::regex in the comparison: ECMAScript, icase when the translation says so;
// searches after the first tell it that the text before the start exists.
#include "bench/compare/StdRegexEngine.h"

#include <regex>

#include "bench/compare/SearchLoop.h"

namespace morvane::bench {

namespace {

class TStdRegexEngine final : public TEngine {
 public:
  explicit TStdRegexEngine(TCaseFlip flip) : flip_(flip) {}

  void Compile(std::string_view pattern) override {
    const TTranslation t = Translate(pattern, TDialect::Ecma, flip_);
    auto flags = std::regex::ECMAScript;
    if (t.caseless) flags |= std::regex::icase;
    try {
      regex_.assign(t.text, flags);
    } catch (const std::regex_error& error) {
      throw EEngine(std::string("std::regex compile: ") + error.what() + " in " + t.text);
    }
    groups_ = static_cast<int>(regex_.mark_count());
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    ListBySearch(subject, match_, out, [this](const char* first, const char* last, bool prev_avail) {
      const auto flags = prev_avail ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
      try {
        return std::regex_search(first, last, match_, regex_, flags);
      } catch (const std::regex_error& error) {
        throw EEngine(std::string("std::regex match: ") + error.what());
      }
    });
  }

 private:
  TCaseFlip flip_;
  std::regex regex_;
  std::cmatch match_;
  int groups_ = 0;
};

}  // namespace

std::unique_ptr<TEngine> MakeStdRegexEngine(TCaseFlip flip) { return std::make_unique<TStdRegexEngine>(flip); }

}  // namespace morvane::bench
