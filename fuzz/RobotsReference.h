// A slow reading of robots.txt written from RFC 9309 and the crawler's own
// choices where the RFC leaves one (Robots.h), for the robots harness to
// hold TRobotsRules to. It keeps every rule as a list of octets and
// wildcards and matches a path by the set of places each step can reach,
// with none of the parser's shortcuts.
//
// The choices: lines end at CR, LF or CR LF, '#' starts a comment, a line
// without ':' and a line of any other key are passed over; consecutive
// user-agent lines (only such lines between) head one group, whose rules
// follow; a user-agent names its product token, the leading letters,
// digits, '_' and '-', or "*"; rules outside a group and empty ones count
// for nothing; the rules of every group that names the agent, or else of
// every group for "*", apply; a rule without its leading '/' has one; rules
// and paths are compared with every escape of an ASCII octet decoded and
// every other octet escaped in upper case, the rule's own '*'s and final
// '$' read first; the longest matching rule decides, counted in octets of
// that form (a '*' and the '$' one each), Allow winning a tie; /robots.txt
// is always allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane::fuzz {

class TReferenceRobots {
 public:
  TReferenceRobots(std::string_view text, std::string_view agent);
  bool Allows(std::string_view path) const;

 private:
  static constexpr int Wildcard = -1;
  struct TRule {
    std::vector<int> steps;  // octets of the compared form, and Wildcard
    bool anchored = false;
    bool allow = false;
    std::size_t Length() const { return steps.size() + (anchored ? 1 : 0); }
  };
  static TRule RuleOf(std::string_view value, bool allow);
  static bool Matches(const TRule& rule, const std::string& path);

  std::vector<TRule> rules_;
};

}  // namespace morvane::fuzz
