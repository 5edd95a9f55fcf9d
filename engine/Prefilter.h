// Where a match may begin: the candidate places of a search, found by the
// program's plan (SearchPlan.h) with the byte scanners (Scan.h), for every
// matcher. A matcher asks for the next candidate whenever it has nothing
// alive: the backtracker before each attempt, the linear matcher when all
// its threads have died. Every place passed over is one at which no match
// can begin, or one that cannot match when the candidate before it does not
// (After), so a matcher that tries only the candidates finds what trying each
// place would.
//
// The walk spends its own steps on the search's meter (SearchMeter.h): a
// candidate looked at, and the bytes scanned, in pieces of ScanPiece bytes,
// so that a search that skips a long subject sees its bounds too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/Listing.h"
#include "engine/MatchEngine.h"
#include "engine/Scan.h"
#include "engine/SearchMeter.h"
#include "engine/SearchPlan.h"

namespace morvane {

// A place at which a match may begin. An attempt there may go on at `node`
// with the subject at `pos` (the program's first node at `start`, or the node
// after a prefix already compared).
struct TCandidate {
  std::int32_t start = 0;
  prog::NodeRef node = prog::FirstNode;
  std::int32_t pos = 0;
  std::int32_t resume = 0;  // where the candidates go on after this one
};

// The candidates of one search of one subject, from a start on, in rising
// order. listing: the places that storing the subject listed (nullptr: none).
class TCandidateWalk {
 public:
  TCandidateWalk(const TSearchPlan& plan, const TSubject& subject, std::int32_t start, TListing* listing,
              TSearchMeter& meter);

  // False when no match can begin from the start on: the subject lacks the
  // must text there.
  bool Possible() { return plan_.must.empty() || HasMustText(); }

  // The first candidate, and the first at or after `from`; nothing when
  // none is left.
  std::optional<TCandidate> First() { return Next(start_); }
  std::optional<TCandidate> Next(std::int32_t from);

  // Where the next candidate is to be looked for once the attempt at
  // `failed` has failed: past every place whose attempt fails with it.
  std::int32_t After(const TCandidate& failed);

 private:
  // The bytes one scan covers between two looks at the meter: long enough
  // that the pieces cost nothing measurable, short enough (tens of
  // microseconds) that a cancelled search ends soon.
  static constexpr std::size_t ScanPiece = std::size_t{256} << 10;
  // find(from, to) over [from, to) in pieces, each reaching `reach` bytes
  // past its end (the last byte a hit at its end looks at).
  template <class Find>
  const scan::Byte* Scan(const scan::Byte* from, const scan::Byte* to, std::size_t reach, Find find);

  bool HasMustText();
  std::int32_t NextAnchor(std::int32_t from, bool& checked);
  std::int32_t NextFit(std::int32_t from, bool& checked);
  std::optional<TCandidate> NextPrefix(std::int32_t from);
  std::optional<TCandidate> NextRunBefore(std::int32_t from);
  std::optional<TCandidate> NextFirstChar(std::int32_t from);
  int TurnedAwayAt(const unsigned char* after) const;
  std::int32_t RunEnd(std::int32_t start, std::int32_t most);
  std::int32_t HopelessRun(std::int32_t start);

  const TSearchPlan& plan_;
  const unsigned char* subject_;
  std::int32_t size_;
  std::int32_t start_;
  TSearchMeter& meter_;
  TListedPlaces listed_;
};

}  // namespace morvane
