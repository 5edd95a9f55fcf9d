// The floor under every search: the time memchr takes to find every '@' and
// every '<' of the corpus, the first bytes of the e-mail and markup patterns.
#pragma once

#include <string_view>
#include <vector>

namespace morvane::bench {

struct TFloor {
  double at_ms = 0;    // memchr for '@', median ms
  double less_ms = 0;  // memchr for '<'
};

TFloor MeasureFloor(const std::vector<std::string_view>& subjects, int repeat);

}  // namespace morvane::bench
