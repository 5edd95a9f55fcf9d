// One engine class for the libraries with a match_results interface
// (Boost.Regex, std::regex), which differ only in names and flags. A traits
// type supplies them:
//   Regex, Match                      the library's types
//   Dialect, Name                     the translation's dialect; the name in messages
//   Assign(regex, translation)        compiles; throws std::exception
//   Search(first, last, match, regex, prev_avail) -> bool
//                                     one search; prev_avail: text before first exists
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "bench/compare/Engine.h"
#include "bench/compare/Translate.h"

namespace morvane::bench {

template <class TTraits>
class TMatchResultsEngine final : public TEngine {
 public:
  explicit TMatchResultsEngine(TCaseFlip flip) : flip_(flip) {}

  void Compile(std::string_view pattern) override {
    const TTranslation t = Translate(pattern, TTraits::Dialect, flip_);
    try {
      TTraits::Assign(regex_, t);
    } catch (const std::exception& error) {
      throw EEngine(std::string(TTraits::Name) + " compile: " + error.what() + " in " + t.text);
    }
    groups_ = static_cast<int>(regex_.mark_count());
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    const char* const begin = subject.data();
    const char* const end = begin + subject.size();
    for (std::size_t start = 0; start <= subject.size();) {
      if (!Search(begin + start, end, start > 0)) return;
      for (int g = 0; g <= out.Groups(); ++g) {
        const auto& group = match_[g];
        if (group.matched)
          out.Add(group.first - begin, group.second - group.first);
        else
          out.Add(-1, -1);
      }
      const auto first = static_cast<std::size_t>(match_[0].first - begin);
      start = NextStart(first, static_cast<std::size_t>(match_[0].second - begin));
    }
  }

 private:
  bool Search(const char* first, const char* last, bool prev_avail) {
    try {
      return TTraits::Search(first, last, match_, regex_, prev_avail);
    } catch (const std::exception& error) {
      throw EEngine(std::string(TTraits::Name) + " match: " + error.what());
    }
  }

  TCaseFlip flip_;
  typename TTraits::Regex regex_;
  typename TTraits::Match match_;
  int groups_ = 0;
};

}  // namespace morvane::bench
