// The search: the leftmost position, from a start on, at which the program
// matches. The program's plan (SearchPlan.h) picks the candidate positions,
// a matching engine (MatchEngine.h) tries each in turn, and the first match
// ends the search. Every position the plan passes over is one at which no
// match can begin, so the search finds what trying each position would.
// The walk spends its own steps on the search's meter (SearchMeter.h): a
// candidate looked at, and the bytes scanned, in pieces of ScanPiece bytes,
// so that a search that skips a long subject sees its bounds too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MatchEngine.h"
#include "engine/Scan.h"
#include "engine/SearchMeter.h"
#include "engine/SearchPlan.h"

namespace morvane {

class TPrefixListing;

class TSearch {
 public:
  // listing: where the prefix plan's candidates are listed and evidence
  // about them gathered (nullptr: none).
  TSearch(const TSearchPlan& plan, const TSubject& subject, TPrefixListing* listing, TSearchMeter& meter)
      : plan_(plan), subject_(subject.bytes), size_(subject.size), listing_(listing), meter_(meter) {}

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
  // The bytes one scan covers between two looks at the meter: long enough
  // that the pieces cost nothing measurable, short enough (tens of
  // microseconds) that a cancelled search ends soon.
  static constexpr std::size_t ScanPiece = std::size_t{256} << 10;
  // find(from, to) over [from, to) in pieces, each reaching `reach` bytes
  // past its end (the last byte a hit at its end looks at).
  template <class Find>
  const scan::Byte* Scan(const scan::Byte* from, const scan::Byte* to, std::size_t reach, Find find);
  int TurnedAwayAt(const unsigned char* after) const;
  std::int32_t RunEnd(std::int32_t start, std::int32_t most);
  std::int32_t HopelessRun(std::int32_t start);

  const TSearchPlan& plan_;
  const unsigned char* subject_;
  std::int32_t size_;
  TPrefixListing* listing_;
  TSearchMeter& meter_;
};

}  // namespace morvane
