// Text with the blanks at either end left out. Each reader names its own
// blanks: robots.txt and header values take spaces and tabs, a typed address
// or a list line every ASCII space.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane {

inline std::string_view TrimmedOf(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace morvane
