// robots.txt as RFC 9309 reads it: the group for this crawler's product
// token (else the groups for "*"), Allow and Disallow rules with "*" and "$",
// the longest matching rule deciding and Allow winning a tie. See Run.h for
// when a crawl fetches it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/fetch/Download.h"

namespace morvane {

// The product token a crawl looks for in user-agent lines, whatever the
// User-Agent it sends (--robots-agent changes it).
inline constexpr std::string_view RobotsAgent = "Morvane2";

// Whether text may be a product token: letters, digits, '_' and '-' (RFC
// 9309 names letters, '_' and '-'; ours has a digit).
bool IsProductToken(std::string_view text);

// The Sitemap lines of one robots.txt that are kept: as many sitemap files as
// one crawl reads at most (see Sitemap.h).
inline constexpr std::size_t MostRobotsSitemaps = 100;

// RFC 9309 asks a crawler to read at least 500 KiB; a longer file is read to
// that bound, and a line that the bound cuts is dropped, since its start
// could read as a broader rule than the whole line.
inline constexpr std::size_t MostRobotsBytes = 500 * 1024;

// The RFC asks for at least five redirects to be followed for robots.txt.
inline constexpr long RobotsRedirects = 5;

class TRobotsRules {
 public:
  // No rules: everything is allowed (an answer of 4xx, no robots.txt).
  TRobotsRules() = default;
  // Everything but /robots.txt is disallowed, for the reason given (an
  // answer of 5xx, or none at all).
  static TRobotsRules DisallowAll(std::string reason);
  // The rules of the text for agent. Lines that are no rule are skipped.
  static TRobotsRules Parse(std::string_view text, std::string_view agent = RobotsAgent);

  // Whether a path (with its query, as in TAddress) may be requested.
  bool Allows(std::string_view path_and_query) const;
  // Why Allows said no, for a record's reason.
  const std::string& Refusal() const { return refusal_; }
  // The addresses of its Sitemap lines, which belong to no group, in the
  // order written, at most MostRobotsSitemaps.
  const std::vector<std::string>& Sitemaps() const { return sitemaps_; }

 private:
  struct TRule {
    std::vector<std::string> pieces;  // the literal parts between the "*"s
    bool anchored = false;            // ended by "$": the path must end there too
    std::size_t length = 0;           // the rule's octets, for the longest match
    bool allow = false;
  };
  static bool Matches(const TRule& rule, std::string_view path);
  void Add(std::string_view value, bool allow);

  std::vector<TRule> rules_;
  std::string refusal_ = "robots.txt disallows this address";
  std::vector<std::string> sitemaps_;
};

// A robots.txt download ends after this long at most, however the pages are
// bounded: a server that drips it must not hold the crawl's first page.
inline constexpr long MostRobotsSeconds = 30;

// What a finished download of /robots.txt gives for agent: a 2xx answer's
// rules, none for a 4xx answer or for one that still redirects after
// RobotsRedirects, everything disallowed for a 5xx answer, no answer at
// all, or one that ended early other than at MostRobotsBytes (as RFC 9309
// says for a file that cannot be reached).
TRobotsRules RulesFromAnswer(const TFetchedPage& page, std::string_view agent = RobotsAgent);

}  // namespace morvane
