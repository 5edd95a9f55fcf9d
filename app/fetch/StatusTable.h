// Words for HTTP statuses, kept as tables sorted by code: the English reason
// phrases (StatusText.cpp) and the Russian senses (RussianText.cpp).
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace morvane {

using TStatusWords = std::pair<long, std::string_view>;

// The words the table, sorted by code, holds for status; nullopt for none.
template <std::size_t N>
std::optional<std::string_view> WordsOfStatus(const TStatusWords (&table)[N], long status) {
  const auto found =
      std::lower_bound(std::begin(table), std::end(table), status,
                       [](const TStatusWords& words, long code) { return words.first < code; });
  if (found == std::end(table) || found->first != status) return std::nullopt;
  return found->second;
}

}  // namespace morvane
