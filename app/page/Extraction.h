// Where matches lie, as the engine reports them: the core that the
// extraction routines of main.h (over bytes) and the page extraction of
// PageExtraction.h (over a page's characters) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Pattern.h"

namespace morvane {

// A stretch of the subject: count bytes (characters of a projection) from
// first, 0-based.
struct TSpan {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Every whole match of the object's pattern in the subject, left to right,
// each search going on after the last match as ExecNext does. A shared
// subject is searched where it lies, without the object's copy.
std::vector<TSpan> MatchSpans(TPattern& search, std::string_view subject);
std::vector<TSpan> MatchSpans(TPattern& search, const std::shared_ptr<const std::string>& subject);

// The group of the first match, or nullopt when nothing matches. A group
// that did not take part, or a number past the last group, is empty.
std::optional<TSpan> FirstGroupSpan(TPattern& search, std::string_view subject, std::uint8_t group);
std::optional<TSpan> FirstGroupSpan(TPattern& search, const std::shared_ptr<const std::string>& subject,
                                    std::uint8_t group);

// A listed link without the href prefix that the link pattern matched.
std::string WithoutLinkPrefixes(std::string link);

// What ends each line of a result list.
inline constexpr std::string_view LineEnd = "\r\n";

}  // namespace morvane
