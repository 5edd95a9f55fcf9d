// The search: the leftmost position, from a start on, at which the program
// matches. The program's plan (SearchPlan.h) picks the candidate positions,
// a matching engine (MatchEngine.h) tries each in turn, and the first match
// ends the search. Every position the plan passes over is one at which no
// match can begin, so the search finds what trying each position would.
#pragma once

#include <cstdint>

#include "engine/MatchEngine.h"
#include "engine/SearchPlan.h"

namespace morvane {

class TPrefixListing;

class TSearch {
 public:
  // listing: where the prefix plan's candidates are listed and evidence
  // about them gathered (nullptr: none).
  TSearch(const TSearchPlan& plan, const TSubject& subject, TPrefixListing* listing)
      : plan_(plan), subject_(subject.bytes), size_(subject.size), listing_(listing) {}

  // True when the engine matched at a candidate from `start` on (0-based).
  // Compiled for each engine in Search.cpp.
  template <MatchEngine Engine>
  bool Run(Engine& engine, std::int32_t start);

 private:
  template <MatchEngine Engine>
  bool Prefix(Engine& engine, std::int32_t start);
  template <MatchEngine Engine>
  bool RunToLiteral(Engine& engine, std::int32_t start);
  template <MatchEngine Engine>
  bool FirstChars(Engine& engine, std::int32_t start);
  int TurnedAwayAt(const unsigned char* after) const;
  std::int32_t RunEnd(std::int32_t start, std::int32_t most) const;
  std::int32_t HopelessRun(std::int32_t start) const;

  const TSearchPlan& plan_;
  const unsigned char* subject_;
  std::int32_t size_;
  TPrefixListing* listing_;
};

}  // namespace morvane
