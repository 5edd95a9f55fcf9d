// Running the search plan; see Search.h.
#include "engine/Search.h"

#include <algorithm>
#include <limits>

#include "engine/Backtracker.h"
#include "engine/LinearMatcher.h"
#include "engine/Listing.h"
#include "engine/Scan.h"

namespace morvane {


template <MatchEngine Engine>
bool TSearch::Run(Engine& engine, std::int32_t start) {
  // Every match contains the must text: without it from start on, nothing can match.
  if (!plan_.must.empty()) {
    const auto* text = reinterpret_cast<const scan::Byte*>(plan_.must.data());
    if (scan::FindText(subject_ + start, subject_ + size_, text, plan_.must.size()) == subject_ + size_) return false;
  }
  switch (plan_.kind) {
    case TSearchPlan::Anchored: return engine.TryAt(start, prog::FirstNode, start);
    case TSearchPlan::Prefix: return Prefix(engine, start);
    case TSearchPlan::RunToLiteral: return RunToLiteral(engine, start);
    case TSearchPlan::FirstChars: return FirstChars(engine, start);
  }
  return false;
}

// Candidates are the places of the prefix, found by two of its bytes: in the
// list that Exec made while copying as far as it goes, by the scanner after.
template <MatchEngine Engine>
bool TSearch::Prefix(Engine& engine, std::int32_t start) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  const scan::Byte* end = subject + size_;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  TListedPlaces listed(listing_ != nullptr && listing_->Listed() ? &listing_->List() : nullptr,
                       static_cast<std::size_t>(start));
  TPrefixListing* evidence = listing_ != nullptr && !listing_->Settled() ? listing_ : nullptr;
  for (std::size_t p = static_cast<std::size_t>(start);; ++p) {
    p = listed.Next(p);
    if (plan.by_text)
      p = static_cast<std::size_t>(scan::FindText(subject + p, end, text, length) - subject);
    else if (p >= listed.End())
      p = static_cast<std::size_t>(
          scan::FindPair(subject + p, end, plan.first[0], plan.first[1], plan.gap, plan.rare[0], plan.rare[1]) -
          subject);
    const scan::Byte* at = subject + p;
    if (static_cast<std::size_t>(end - at) < length) return false;
    bool same = true;
    if (!plan.by_text)  // FindText compared it all
      for (std::size_t i = 0; i < length && same; ++i) same = at[i] == text[i] || at[i] == partners[i];
    if (!same) continue;
    int place = TurnedAwayAt(at + length);
    if (evidence) evidence->Tested(place);
    if (place >= 0) continue;
    auto from = static_cast<std::int32_t>(p);
    bool found = plan.after_prefix != prog::NoNode
                     ? engine.TryAt(from, plan.after_prefix, from + static_cast<std::int32_t>(length))
                     : engine.TryAt(from, prog::FirstNode, from);
    if (found) return true;
  }
}

// The first place after the prefix whose byte does not fit what can follow
// it, or -1; the subject's end stops the test (its terminating zero is
// tested, nothing past).
int TSearch::TurnedAwayAt(const unsigned char* after) const {
  const unsigned char* end = subject_ + size_;
  for (int i = 0; i < TSearchPlan::AheadPlaces && after + i <= end; ++i) {
    if (!InSet(plan_.ahead[static_cast<std::size_t>(i)], after[i])) return i;
    if (after + i == end) break;
  }
  return -1;
}

// A match is a run of the leading class ending right before the literal,
// whose first byte is outside the class. So each place of the literal has
// one start to try: the earliest from which the repeat can reach it. If that
// attempt fails, every other start up to the literal fails the same way.
template <MatchEngine Engine>
bool TSearch::RunToLiteral(Engine& engine, std::int32_t start) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  for (std::int32_t from = start; from < length;) {
    const scan::Byte* hit = scan::FindText(subject + from, subject + length,
                                           reinterpret_cast<const scan::Byte*>(plan.literal.data()), plan.literal.size());
    if (hit == subject + length) return false;
    auto literal = static_cast<std::int32_t>(hit - subject);
    std::int32_t run = literal;
    while (run > from && InSet(plan.lead_set, subject[run - 1])) --run;
    std::int64_t earliest = std::max<std::int64_t>(run, std::int64_t{literal} - plan.lead_max);
    auto candidate = static_cast<std::int32_t>(earliest);
    if (literal - candidate >= plan.lead_min && engine.TryAt(candidate, prog::FirstNode, candidate)) return true;
    from = literal + 1;
  }
  return false;
}

// Candidates are the bytes of the first-character set, and the terminating
// zero last when an empty match can end the subject.
template <MatchEngine Engine>
bool TSearch::FirstChars(Engine& engine, std::int32_t start) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  const scan::Byte* end = subject + length;
  const TSetShape& shape = plan.shape;
  for (std::int32_t p = start; p < length;) {
    const scan::Byte* hit = end;
    switch (shape.kind) {
      case TSetShape::Bytes:
        if (shape.count > 0) hit = scan::FindAnyOf(subject + p, end, shape.bytes, shape.count);
        break;
      case TSetShape::Range: hit = scan::FindInRange(subject + p, end, shape.lo, shape.hi); break;
      case TSetShape::Set: hit = scan::FindInSet(subject + p, end, plan.first_chars); break;
    }
    if (hit == end) break;
    p = static_cast<std::int32_t>(hit - subject);
    if (plan.lead_disjoint) {
      std::int32_t run_end = RunEnd(p, std::numeric_limits<std::int32_t>::max());
      if (run_end - p > plan.lead_max) p = run_end - plan.lead_max;
      if (run_end - p >= plan.lead_min && engine.TryAt(p, prog::FirstNode, p)) return true;
      p = run_end + 1;  // every start up to the run's end is settled
      continue;
    }
    if (engine.TryAt(p, prog::FirstNode, p)) return true;
    p += 1 + HopelessRun(p);
  }
  return plan.zero_starts && engine.TryAt(length, prog::FirstNode, length);
}

// Where the run of the leading repeat's class that starts at `start` ends,
// looking at most `most` bytes far.
std::int32_t TSearch::RunEnd(std::int32_t start, std::int32_t most) const {
  std::int32_t limit = start + std::min(size_ - start, most);
  std::int32_t end = start;
  while (end < limit && InSet(plan_.lead_set, subject_[end])) ++end;
  return end;
}

// After a failed attempt at `start`: how many of the following starts are
// proved hopeless by a leading simple repeat that stopped at the end of its
// run (not at its maximum), since from each of them the repeat reaches only
// ends already tried with the same rest of the pattern.
std::int32_t TSearch::HopelessRun(std::int32_t start) const {
  if (plan_.lead == prog::NoNode) return 0;
  std::int32_t run = RunEnd(start, plan_.lead_max) - start;
  return run < plan_.lead_max ? run : 0;
}

template bool TSearch::Run(TBacktracker& engine, std::int32_t start);
template bool TSearch::Run(TLinearMatcher& engine, std::int32_t start);

}  // namespace morvane
