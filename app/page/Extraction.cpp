// The address check and the three extraction routines. Each search uses a
// TPattern of its own that lives only for the call, so an engine error leaves
// nothing behind on its way to the caller.
#include "app/page/Extraction.h"

#include <algorithm>
#include <array>

#include "app/text/AsciiCase.h"
#include "app/main.h"

namespace morvane {

namespace {

// What the link list strips from each match, in this order: the quoted form
// first, so that its quote goes with it, and the bare "href=" last. The link
// pattern matches them in any case, so they go in any case.
constexpr std::array<std::string_view, 3> LinkPrefixes = {"href=\"", "href=#39", "href="};

enum class TCase { Exact, Ignored };

std::size_t Find(std::string_view subject, std::string_view find, std::size_t from, TCase match) {
  return match == TCase::Exact ? subject.find(find, from) : FindAsciiNoCase(subject, find, from);
}

// Every occurrence of find replaced, left to right; the inserted text is
// never searched again. A loop rather than the recursion on the tail, so
// that a subject with millions of occurrences needs no more stack than one
// with none.
std::string Replaced(std::string_view find, std::string_view replacement, std::string_view subject,
                     TCase match) {
  if (find.empty()) return std::string(subject);
  std::string result;
  std::size_t done = 0;
  for (std::size_t at = Find(subject, find, 0, match); at != std::string_view::npos;
       at = Find(subject, find, done, match)) {
    result.append(subject, done, at - done);
    result.append(replacement);
    done = at + find.size();
  }
  result.append(subject, done);
  return result;
}

// The group where the last search left it.
TSpan GroupSpan(const TPattern& search, int group) {
  const std::int32_t offset = search.GroupOffset(group);
  const std::int32_t length = search.GroupLength(group);
  if (offset < 1 || length <= 0) return {};
  return {static_cast<std::size_t>(offset - 1), static_cast<std::size_t>(length)};
}

std::string_view Cut(std::string_view subject, TSpan span) {
  return subject.substr(span.first, span.count);
}

}  // namespace

namespace {

template <typename TSubject>
std::vector<TSpan> AllMatchSpans(TPattern& search, const TSubject& subject) {
  std::vector<TSpan> spans;
  for (bool found = search.Exec(subject); found; found = search.ExecNext())
    spans.push_back(GroupSpan(search, 0));
  return spans;
}

template <typename TSubject>
std::optional<TSpan> FirstMatchGroupSpan(TPattern& search, const TSubject& subject, std::uint8_t group) {
  if (!search.Exec(subject)) return std::nullopt;
  return GroupSpan(search, group);
}

}  // namespace

std::vector<TSpan> MatchSpans(TPattern& search, std::string_view subject) { return AllMatchSpans(search, subject); }

std::vector<TSpan> MatchSpans(TPattern& search, const std::shared_ptr<const std::string>& subject) {
  return AllMatchSpans(search, subject);
}

std::optional<TSpan> FirstGroupSpan(TPattern& search, std::string_view subject, std::uint8_t group) {
  return FirstMatchGroupSpan(search, subject, group);
}

std::optional<TSpan> FirstGroupSpan(TPattern& search, const std::shared_ptr<const std::string>& subject,
                                    std::uint8_t group) {
  return FirstMatchGroupSpan(search, subject, group);
}

std::string WithoutLinkPrefixes(std::string link) {
  for (std::string_view prefix : LinkPrefixes) link = Replaced(prefix, "", link, TCase::Ignored);
  return link;
}

bool LooksLikeAddress(std::string_view text) {
  for (std::string_view rule : {AddressPattern, LocalAddressPattern}) {
    TPattern pattern;
    pattern.SetExpression(rule);
    if (pattern.Exec(text)) return true;
  }
  return false;
}

std::string ReplaceEvery(std::string_view find, std::string_view replacement,
                         std::string_view subject) {
  return Replaced(find, replacement, subject, TCase::Exact);
}

std::string ListMatches(std::string_view subject, std::string_view pattern) {
  const bool strip_links = pattern == DefaultLinkPattern;
  TPattern search;
  search.SetExpression(pattern);
  std::string result;
  for (const TSpan span : MatchSpans(search, subject)) {
    const std::string match(Cut(subject, span));
    result += strip_links ? WithoutLinkPrefixes(match) : match;
    result += LineEnd;
  }
  return result;
}

std::string PickGroup(std::string_view subject, std::string_view pattern, std::uint8_t group) {
  TPattern search;
  search.SetExpression(pattern);
  const std::optional<TSpan> span = FirstGroupSpan(search, subject, group);
  if (!span) return "";
  return std::string(Cut(subject, *span)) + std::string(LineEnd);
}

}  // namespace morvane
