// The address check and the three extraction routines. Each search uses a
// TPattern of its own that lives only for the call, so an engine error leaves
// nothing behind on its way to the caller.
#include <array>

#include "app/main.h"
#include "engine/Pattern.h"

namespace morvane {

namespace {

// What the link list strips from each match, in this order: the quoted form
// first, so that its quote goes with it, and the bare "href=" last.
constexpr std::array<std::string_view, 3> LinkPrefixes = {"href=\"", "href=#39", "href="};

std::string WithoutLinkPrefixes(std::string link) {
  for (std::string_view prefix : LinkPrefixes) link = ReplaceEvery(prefix, "", link);
  return link;
}

constexpr std::string_view LineEnd = "\r\n";

}  // namespace

bool LooksLikeAddress(std::string_view text) {
  TPattern pattern;
  pattern.SetExpression(AddressPattern);
  return pattern.Exec(text);
}

std::string ReplaceEvery(std::string_view find, std::string_view replacement,
                         std::string_view subject) {
  if (find.empty()) return std::string(subject);
  // A loop rather than the recursion on the tail, so that a subject with
  // millions of occurrences needs no more stack than one with none.
  std::string result;
  std::size_t done = 0;
  for (std::size_t at = subject.find(find); at != std::string_view::npos;
       at = subject.find(find, done)) {
    result.append(subject, done, at - done);
    result.append(replacement);
    done = at + find.size();
  }
  result.append(subject, done);
  return result;
}

std::string ListMatches(std::string_view subject, std::string_view pattern) {
  const bool strip_links = pattern == DefaultLinkPattern;
  TPattern search;
  search.SetExpression(pattern);
  std::string result;
  for (bool found = search.Exec(subject); found; found = search.ExecNext()) {
    result += strip_links ? WithoutLinkPrefixes(search.GroupText(0)) : search.GroupText(0);
    result += LineEnd;
  }
  return result;
}

std::string PickGroup(std::string_view subject, std::string_view pattern, std::uint8_t group) {
  TPattern search;
  search.SetExpression(pattern);
  if (!search.Exec(subject)) return "";
  return search.GroupText(group) + std::string(LineEnd);
}

}  // namespace morvane
