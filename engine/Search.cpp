// Running the search plan; see Search.h.
#include "engine/Search.h"

#include <algorithm>
#include <limits>

#include "engine/Backtracker.h"
#include "engine/LinearMatcher.h"
#include "engine/Listing.h"
#include "engine/Scan.h"

namespace morvane {

template <class Find>
const scan::Byte* TSearch::Scan(const scan::Byte* from, const scan::Byte* to, std::size_t reach, Find find) {
  while (static_cast<std::size_t>(to - from) > ScanPiece + reach) {
    const scan::Byte* piece_end = from + ScanPiece + reach;
    const scan::Byte* hit = find(from, piece_end);
    meter_.SpendBytes(static_cast<std::int64_t>(hit - from));
    if (hit != piece_end) return hit;
    from += ScanPiece;
  }
  const scan::Byte* hit = find(from, to);
  meter_.SpendBytes(static_cast<std::int64_t>(hit - from));
  return hit;
}

template <MatchEngine Engine>
bool TSearch::Run(Engine& engine, std::int32_t start) {
  // Every match contains the must text: without it from start on, nothing can match.
  if (!plan_.must.empty()) {
    const auto* text = reinterpret_cast<const scan::Byte*>(plan_.must.data());
    std::size_t length = plan_.must.size();
    const scan::Byte* end = subject_ + size_;
    auto find = [&](const scan::Byte* from, const scan::Byte* to) { return scan::FindText(from, to, text, length); };
    if (Scan(subject_ + start, end, length - 1, find) == end) return false;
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
  auto find_text = [&](const scan::Byte* from, const scan::Byte* to) { return scan::FindText(from, to, text, length); };
  auto find_pair = [&](const scan::Byte* from, const scan::Byte* to) {
    return scan::FindPair(from, to, plan.first[0], plan.first[1], plan.gap, plan.rare[0], plan.rare[1]);
  };
  for (std::size_t p = static_cast<std::size_t>(start);; ++p) {
    std::size_t before = p;
    p = listed.Next(p);
    meter_.SpendBytes(static_cast<std::int64_t>(p - before));  // passed over as a scan would
    if (plan.by_text)
      p = static_cast<std::size_t>(Scan(subject + p, end, length - 1, find_text) - subject);
    else if (p >= listed.End())
      p = static_cast<std::size_t>(Scan(subject + p, end, static_cast<std::size_t>(plan.gap), find_pair) - subject);
    const scan::Byte* at = subject + p;
    if (static_cast<std::size_t>(end - at) < length) return false;
    meter_.Spend(1);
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
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.literal.data());
  std::size_t text_length = plan.literal.size();
  auto find = [&](const scan::Byte* from, const scan::Byte* to) { return scan::FindText(from, to, text, text_length); };
  for (std::int32_t from = start; from < length;) {
    const scan::Byte* hit = Scan(subject + from, subject + length, text_length - 1, find);
    if (hit == subject + length) return false;
    auto literal = static_cast<std::int32_t>(hit - subject);
    std::int32_t run = literal;
    while (run > from && InSet(plan.lead_set, subject[run - 1])) --run;
    meter_.Spend(1 + (literal - run) / TSearchMeter::BytesPerStep);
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
  auto find = [&](const scan::Byte* from, const scan::Byte* to) {
    switch (shape.kind) {
      case TSetShape::Bytes: return shape.count > 0 ? scan::FindAnyOf(from, to, shape.bytes, shape.count) : to;
      case TSetShape::Range: return scan::FindInRange(from, to, shape.lo, shape.hi);
      case TSetShape::Set: return scan::FindInSet(from, to, plan.first_chars);
    }
    return to;
  };
  for (std::int32_t p = start; p < length;) {
    const scan::Byte* hit = Scan(subject + p, end, 0, find);
    if (hit == end) break;
    p = static_cast<std::int32_t>(hit - subject);
    meter_.Spend(1);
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
std::int32_t TSearch::RunEnd(std::int32_t start, std::int32_t most) {
  std::int32_t limit = start + std::min(size_ - start, most);
  std::int32_t end = start;
  while (end < limit && InSet(plan_.lead_set, subject_[end])) ++end;
  meter_.SpendBytes(end - start);
  return end;
}

// After a failed attempt at `start`: how many of the following starts are
// proved hopeless by a leading simple repeat that stopped at the end of its
// run (not at its maximum), since from each of them the repeat reaches only
// ends already tried with the same rest of the pattern.
std::int32_t TSearch::HopelessRun(std::int32_t start) {
  if (plan_.lead == prog::NoNode) return 0;
  std::int32_t run = RunEnd(start, plan_.lead_max) - start;
  return run < plan_.lead_max ? run : 0;
}

template bool TSearch::Run(TBacktracker& engine, std::int32_t start);
template bool TSearch::Run(TLinearMatcher& engine, std::int32_t start);

}  // namespace morvane
