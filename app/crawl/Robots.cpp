// Parsing and matching robots.txt rules. Paths and rules are compared in one
// form: every escape of an ASCII octet decoded, every non-ASCII octet as an
// escape in upper case, so that each row of RFC 9309's table in section
// 2.2.2 matches whichever of its forms the rule and the address are written
// in. A rule is cut at its own "*"s before its escapes are decoded, so that
// "%2A" and "%24" in a rule stand for the characters (section 2.2.3).
#include "app/crawl/Robots.h"

#include <string.h>

#include <algorithm>

#include "app/text/AsciiCase.h"
#include "app/text/Trimmed.h"
#include "app/crawl/Escapes.h"


namespace morvane {

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view RobotsPath = "/robots.txt";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, Blanks); }


bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The product token that a user-agent line names: its leading letters,
// digits, '_' and '-' ("Morvane2/1.0" names Morvane2), or "*".
std::string_view ProductToken(std::string_view value) {
  if (value == "*") return value;
  std::size_t end = 0;
  while (end < value.size() && IsTokenChar(value[end])) ++end;
  return value.substr(0, end);
}

// A path, or a piece of a rule, in the form they are compared in.
std::string Compared(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int octet = EscapedOctet(text, i);
    const auto byte = static_cast<unsigned char>(octet >= 0 ? octet : text[i]);
    if (octet >= 0) i += 2;
    if (byte < 0x80)
      out += static_cast<char>(byte);
    else
      AppendEscape(out, byte);
  }
  return out;
}

// The next line of text (ended by CR, LF or CR LF), taken off its front.
std::string_view NextLine(std::string_view& text) {
  const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
  const std::string_view line = text.substr(0, end);
  std::size_t next = end;
  if (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n' && (next == end || text[end] == '\r')) ++next;
  text.remove_prefix(std::min(next, text.size()));
  return line;
}

}  // namespace

bool IsProductToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

TRobotsRules TRobotsRules::DisallowAll(std::string reason) {
  TRobotsRules rules;
  rules.Add("/", false);
  rules.refusal_ = std::move(reason);
  return rules;
}

void TRobotsRules::Add(std::string_view value, bool allow) {
  TRule rule;
  rule.allow = allow;
  rule.anchored = value.ends_with('$');
  if (rule.anchored) value.remove_suffix(1);
  // A rule is a path; one written without its slash is read with one.
  const bool slash = !value.starts_with('/') && !value.starts_with('*');
  rule.length = (slash ? 1 : 0) + (rule.anchored ? 1 : 0);
  for (std::size_t star = value.find('*');; star = value.find('*')) {
    rule.pieces.push_back(Compared(value.substr(0, star)));
    rule.length += rule.pieces.back().size();
    if (star == std::string_view::npos) break;
    ++rule.length;
    value.remove_prefix(star + 1);
  }
  if (slash) {
    // Built piece by piece: insert(0, "/") trips GCC 12's false -Wrestrict
    // (its bug 105329) in optimised builds.
    std::string piece = "/";
    piece += rule.pieces.front();
    rule.pieces.front() = std::move(piece);
  }
  rules_.push_back(std::move(rule));
}

TRobotsRules TRobotsRules::Parse(std::string_view text, std::string_view agent) {
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  // The rules of the groups that name the agent, and of those for "*".
  TRobotsRules own, any;
  bool named = false;       // some group names the agent
  bool in_group = false;    // a user-agent line has been read
  bool agent_lines = false;  // the last line that counts was a user-agent line
  bool group_own = false, group_any = false;
  std::vector<std::string> sitemaps;
  while (!text.empty()) {
    std::string_view line = NextLine(text);
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (EqualsAsciiNoCase(key, "sitemap")) {
      if (!value.empty() && sitemaps.size() < MostRobotsSitemaps) sitemaps.emplace_back(value);
      continue;
    }
    if (EqualsAsciiNoCase(key, "user-agent")) {
      // Consecutive user-agent lines share one group.
      if (!agent_lines) group_own = group_any = false;
      const std::string_view token = ProductToken(value);
      group_own = group_own || EqualsAsciiNoCase(token, agent);
      group_any = group_any || token == "*";
      named = named || group_own;
      in_group = agent_lines = true;
      continue;
    }
    const bool allow = EqualsAsciiNoCase(key, "allow");
    if (!allow && !EqualsAsciiNoCase(key, "disallow")) continue;  // crawl-delay and others
    agent_lines = false;
    // A rule outside any group, or an empty one, applies to nothing.
    if (!in_group || value.empty()) continue;
    if (group_own) own.Add(value, allow);
    if (group_any) any.Add(value, allow);
  }
  TRobotsRules rules = named ? std::move(own) : std::move(any);
  rules.sitemaps_ = std::move(sitemaps);
  return rules;
}

bool TRobotsRules::Matches(const TRule& rule, std::string_view path) {
  const std::vector<std::string>& pieces = rule.pieces;
  if (!path.starts_with(pieces.front())) return false;
  std::size_t at = pieces.front().size();
  if (pieces.size() == 1) return !rule.anchored || at == path.size();
  // Between "*"s the earliest place for each piece leaves the most room for
  // the rest, so one pass decides.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    const void* found = memmem(path.data() + at, path.size() - at, piece.data(), piece.size());
    if (!found) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - path.data()) + piece.size();
  }
  const std::string& last = pieces.back();
  if (rule.anchored) return path.size() - at >= last.size() && path.ends_with(last);
  return memmem(path.data() + at, path.size() - at, last.data(), last.size()) != nullptr;
}

bool TRobotsRules::Allows(std::string_view path_and_query) const {
  if (path_and_query == RobotsPath) return true;
  const std::string path = Compared(path_and_query);
  const TRule* best = nullptr;
  for (const TRule& rule : rules_) {
    if (best && (rule.length < best->length || (rule.length == best->length && best->allow)))
      continue;
    if (Matches(rule, path)) best = &rule;
  }
  return !best || best->allow;
}

TRobotsRules RulesFromAnswer(const TFetchedPage& page, std::string_view agent) {
  // More redirects than followed: the RFC lets a crawler take it as absent.
  if (page.status >= 300 && page.status < 400) return TRobotsRules();
  if (!page.ok)
    return TRobotsRules::DisallowAll("robots.txt could not be read (" + page.error +
                                     "), so the site is taken as closed to crawlers");
  if (page.status >= 500)
    return TRobotsRules::DisallowAll("robots.txt could not be read (" + StatusText(page.status) +
                                     "), so the site is taken as closed to crawlers");
  if (page.status < 200 || page.status >= 400) return TRobotsRules();
  // Ended early but not by the size bound (its time ran out, it stalled):
  // a file that could not be reached.
  if (page.partial && page.body.size() < MostRobotsBytes)
    return TRobotsRules::DisallowAll("robots.txt could not be read to its end (" + page.partial_cause +
                                     "), so the site is taken as closed to crawlers");
  std::string_view text = page.body;
  // A line cut by the size bound could read as a broader rule than it is.
  if (page.partial) text = text.substr(0, text.find_last_of("\r\n") + 1);
  return TRobotsRules::Parse(text, agent);
}

}  // namespace morvane
