// The reference reading of robots.txt: lines, groups, rules as steps, and a
// match by reachable places.
#include "fuzz/RobotsReference.h"

#include <cctype>

namespace morvane::fuzz {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A last line without a break is kept, but a text ending in a break adds no empty line after it.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The octet of an escape at text[at], or -1.
int Escape(std::string_view text, std::size_t at) {
  if (text[at] != '%' || at + 2 >= text.size()) return -1;
  const int high = HexValue(text[at + 1]), low = HexValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// One octet as the compared form writes it.
void PutOctet(std::vector<int>& steps, int octet) {
  if (octet < 0x80) {
    steps.push_back(octet);
    return;
  }
  const char* hex = "0123456789ABCDEF";
  // An octet such as 0xE9 becomes the three steps '%', 'E' and '9', so it also adds three to a
  // rule's Length.
  steps.push_back('%');
  steps.push_back(hex[octet >> 4]);
  steps.push_back(hex[octet & 15]);
}

// text in the compared form; a '*' is a wildcard when wildcards is set.
std::vector<int> ComparedSteps(std::string_view text, bool wildcards, int wildcard) {
  std::vector<int> steps;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A raw '*' is tested before escapes are decoded, so "%2A" becomes octet 42 and matches only a
    // literal star in the path.
    if (wildcards && text[i] == '*') {
      steps.push_back(wildcard);
    } else if (const int octet = Escape(text, i); octet >= 0) {
      PutOctet(steps, octet);
      i += 2;
    } else {
      PutOctet(steps, static_cast<unsigned char>(text[i]));
    }
  }
  return steps;
}

// "Bot/1.0" gives "Bot"; "*x" gives an empty token, which does not count as "*".
std::string_view ProductToken(std::string_view value) {
  if (value == "*") return value;
  std::size_t end = 0;
  while (end < value.size() && (std::isalnum(static_cast<unsigned char>(value[end])) ||
                                value[end] == '_' || value[end] == '-'))
    ++end;
  return value.substr(0, end);
}

}  // namespace

TReferenceRobots::TRule TReferenceRobots::RuleOf(std::string_view value, bool allow) {
  TRule rule;
  rule.allow = allow;
  // The '$' is taken from the raw value, so a final "%24" stays a literal dollar, and "/a$$" loses
  // only the last one.
  rule.anchored = !value.empty() && value.back() == '$';
  if (rule.anchored) value.remove_suffix(1);
  std::string pattern(value);
  // A lone "$" is empty by now and becomes an anchored "/", which matches the root path alone.
  if (value.empty() || (value.front() != '/' && value.front() != '*')) pattern = "/" + pattern;
  rule.steps = ComparedSteps(pattern, true, Wildcard);
  return rule;
}

TReferenceRobots::TReferenceRobots(std::string_view text, std::string_view agent) {
  // A byte order mark left in place would become part of the first key, and a user-agent line
  // there would not be recognised.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  struct TGroup {
    bool own = false, any = false;
    std::vector<TRule> rules;
  };
  std::vector<TGroup> groups;
  bool heading = false;  // the lines that count so far since the last rule are user-agent lines
  for (std::string_view line : Lines(text)) {
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, colon));
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (SameLetters(key, "user-agent")) {
      if (!heading) groups.emplace_back();
      heading = true;
      const std::string_view token = ProductToken(value);
      groups.back().own = groups.back().own || SameLetters(token, agent);
      groups.back().any = groups.back().any || token == "*";
      continue;
    }
    const bool allow = SameLetters(key, "allow");
    if (!allow && !SameLetters(key, "disallow")) continue;
    // Cleared even when the rule is empty, so an empty Disallow still ends the heading and the
    // next user-agent line opens a new group.
    heading = false;
    if (!groups.empty() && !value.empty()) groups.back().rules.push_back(RuleOf(value, allow));
  }
  // The choice needs all groups read first. A group that names the agent shuts out the "*" groups
  // even if it holds no rules, and then every path is allowed.
  bool named = false;
  for (const TGroup& group : groups) named = named || group.own;
  for (const TGroup& group : groups)
    if (named ? group.own : group.any)
      rules_.insert(rules_.end(), group.rules.begin(), group.rules.end());
}

bool TReferenceRobots::Matches(const TRule& rule, const std::string& path) {
  // reach[j]: the steps so far can match exactly path[0, j).
  std::vector<char> reach(path.size() + 1, 0);
  reach[0] = 1;
  // For "/a*c" against "/abc" the reachable places go {0}, {1}, {2}, then {2, 3, 4} at the
  // wildcard, which may take no octets, and {4} at 'c'.
  for (const int step : rule.steps) {
    std::vector<char> next(path.size() + 1, 0);
    bool any = false;
    for (std::size_t j = 0; j <= path.size(); ++j) {
      if (step == Wildcard) any = any || reach[j];
      if (step == Wildcard
              ? any
              : j > 0 && reach[j - 1] && static_cast<unsigned char>(path[j - 1]) == step)
        next[j] = 1;
    }
    reach.swap(next);
  }
  // An anchored rule must end where the path ends; any other matches as a prefix, so one reachable
  // place is enough.
  if (rule.anchored) return reach[path.size()] != 0;
  for (const char r : reach)
    if (r) return true;
  return false;
}

bool TReferenceRobots::Allows(std::string_view path) const {
  if (path == "/robots.txt") return true;
  std::string compared;
  // PutOctet leaves only ASCII octets, so the cast loses nothing; a '*' in a path is an ordinary
  // octet here.
  for (const int octet : ComparedSteps(path, false, Wildcard)) compared += static_cast<char>(octet);
  const TRule* best = nullptr;
  for (const TRule& rule : rules_) {
    if (!Matches(rule, compared)) continue;
    // Allow "/a$" and Disallow "/a*" both have length 3, so for the path "/a" Allow wins in either
    // order.
    if (!best || rule.Length() > best->Length() ||
        (rule.Length() == best->Length() && rule.allow && !best->allow))
      best = &rule;
  }
  return !best || best->allow;
}

}  // namespace morvane::fuzz
