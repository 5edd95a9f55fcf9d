// ASCII letters lowered and compared without regard to case, and without the
// C locale: tag and attribute names, header names, charset labels and
// robots.txt keys ignore ASCII case only, whatever locale the window runs in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

constexpr bool SameAsciiNoCase(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

inline bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameAsciiNoCase);
}

inline bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

// Where needle starts in text from pos on, ignoring ASCII case; npos if nowhere.
inline std::size_t FindAsciiNoCase(std::string_view text, std::string_view needle, std::size_t pos) {
  const auto from = text.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text.size()));
  const auto at = std::search(from, text.end(), needle.begin(), needle.end(), SameAsciiNoCase);
  return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

}  // namespace morvane
