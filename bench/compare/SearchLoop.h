// The listing loop for engines with a match_results interface (Boost.Regex and
// std::regex), which differ only in names.
#pragma once

#include <string_view>

#include "bench/compare/Engine.h"

namespace morvane::bench {

// search(first, last, prev_avail) runs one search into match and says whether
// it found one; prev_avail is true after the first, when text before first
// exists.
template <class TMatch, class TSearch>
void ListBySearch(std::string_view subject, TMatch& match, TMatchList& out, TSearch search) {
  const char* const begin = subject.data();
  const char* const end = begin + subject.size();
  for (std::size_t start = 0; start <= subject.size();) {
    if (!search(begin + start, end, start > 0)) return;
    for (int g = 0; g <= out.Groups(); ++g) {
      const auto& group = match[g];
      if (group.matched)
        out.Add(group.first - begin, group.second - group.first);
      else
        out.Add(-1, -1);
    }
    const auto first = static_cast<std::size_t>(match[0].first - begin);
    start = NextStart(first, static_cast<std::size_t>(match[0].second - begin));
  }
}

}  // namespace morvane::bench
