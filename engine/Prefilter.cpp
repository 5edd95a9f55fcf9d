// The candidates of a search; see Prefilter.h.
#include "engine/Prefilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace morvane {

TCandidateWalk::TCandidateWalk(const TSearchPlan& plan, const TSubject& subject, std::int32_t start, TListing* listing,
                         TSearchMeter& meter)
    : plan_(plan),
      subject_(subject.bytes),
      size_(subject.size),
      start_(start),
      meter_(meter),
      listed_(listing != nullptr && listing->Listed() ? &listing->Places() : nullptr,
              static_cast<std::size_t>(std::max(0, start - plan.anchor_at))) {}

template <class Find>
const scan::Byte* TCandidateWalk::Scan(const scan::Byte* from, const scan::Byte* to, std::size_t reach, Find find) {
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

// Every match contains the must text: without it from the start on, nothing can match.
bool TCandidateWalk::HasMustText() {
  const auto* text = reinterpret_cast<const scan::Byte*>(plan_.must.data());
  std::size_t length = plan_.must.size();
  const scan::Byte* end = subject_ + size_;
  auto find = [&](const scan::Byte* from, const scan::Byte* to) { return scan::FindText(from, to, text, length); };
  return Scan(subject_ + start_, end, length - 1, find) != end;
}

std::optional<TCandidate> TCandidateWalk::Next(std::int32_t from) {
  switch (plan_.kind) {
    case TSearchPlan::Anchored:
      if (from > start_) return std::nullopt;
      return TCandidate{start_, prog::FirstNode, start_, std::numeric_limits<std::int32_t>::max()};
    case TSearchPlan::Prefix: return NextPrefix(from);
    case TSearchPlan::RunBefore: return NextRunBefore(from);
    case TSearchPlan::FirstChars: return NextFirstChar(from);
  }
  return std::nullopt;
}

std::int32_t TCandidateWalk::After(const TCandidate& failed) {
  if (failed.resume >= 0) return failed.resume;
  return failed.start + 1 + HopelessRun(failed.start);
}

// The first anchor at or after `from` whose position fits; size_ when there
// is none.
std::int32_t TCandidateWalk::NextAnchor(std::int32_t from, bool& checked) {
  std::int32_t fit = NextFit(std::max(0, from - plan_.anchor_at), checked);
  return fit >= size_ ? size_ : fit + plan_.anchor_at;
}

// The first position at or after `from` that fits the fingerprint: in the
// list that storing the subject made as far as it goes (checked: the plan's
// check holds there too), by the scanner after; size_ when there is none.
std::int32_t TCandidateWalk::NextFit(std::int32_t from, bool& checked) {
  auto p = static_cast<std::size_t>(from);
  std::size_t listed = listed_.Next(p);
  meter_.SpendBytes(static_cast<std::int64_t>(listed - p));  // passed over as a scan would
  checked = listed < listed_.End();
  if (checked) return static_cast<std::int32_t>(listed);
  p = std::max(p, listed);
  const scan::Byte* end = subject_ + size_;
  const scan::TFingerprint& fingerprint = plan_.fingerprint;
  auto find = [&](const scan::Byte* at, const scan::Byte* to) { return scan::FindFingerprint(at, to, fingerprint); };
  if (p >= static_cast<std::size_t>(size_)) return size_;
  return static_cast<std::int32_t>(Scan(subject_ + p, end, static_cast<std::size_t>(fingerprint.Reach()), find) -
                                   subject_);
}

// Candidates are the places of the prefix, found by its fingerprint, then
// compared whole and tested against what can follow it.
std::optional<TCandidate> TCandidateWalk::NextPrefix(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  const scan::Byte* end = subject + size_;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  auto find_text = [&](const scan::Byte* at, const scan::Byte* to) { return scan::FindText(at, to, text, length); };
  for (std::int32_t p = std::max(from, start_);; ++p) {
    bool checked = false;
    if (plan.by_text)
      p = static_cast<std::int32_t>(Scan(subject + p, end, length - 1, find_text) - subject);
    else if (!plan.fingerprint.Empty())
      p = NextAnchor(p, checked);
    const scan::Byte* at = subject + p;
    if (static_cast<std::size_t>(end - at) < length) return std::nullopt;
    meter_.Spend(1);
    if (!checked || !plan.check.Whole()) {
      bool same = true;
      if (!plan.by_text)  // FindText compared it all
        for (std::size_t i = 0; i < length && same; ++i) same = at[i] == text[i] || at[i] == partners[i];
      if (!same || TurnedAwayAt(at + length) >= 0) continue;
    }
    if (plan.after_prefix != prog::NoNode)
      return TCandidate{p, plan.after_prefix, p + static_cast<std::int32_t>(length), p + 1};
    return TCandidate{p, prog::FirstNode, p, p + 1};
  }
}

// The first place after the prefix whose byte does not fit what can follow
// it, or -1; the subject's end stops the test (its terminating zero is
// tested, nothing past).
int TCandidateWalk::TurnedAwayAt(const unsigned char* after) const {
  const unsigned char* end = subject_ + size_;
  for (int i = 0; i < TSearchPlan::AheadPlaces && after + i <= end; ++i) {
    if (!InSet(plan_.ahead[static_cast<std::size_t>(i)], after[i])) return i;
    if (after + i == end) break;
  }
  return -1;
}

// A match is a run of the leading class ending right before the anchor,
// whose bytes lie outside the class. So each place of the anchor has one
// start to try: the earliest from which the repeat can reach it. If that
// attempt fails, every other start up to the anchor fails the same way.
std::optional<TCandidate> TCandidateWalk::NextRunBefore(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  std::size_t literal = plan.literal.size();
  for (from = std::max(from, start_); from < length;) {
    bool checked = false;
    std::int32_t anchor = NextAnchor(from, checked);
    if (anchor >= length) return std::nullopt;
    meter_.Spend(1);
    bool fits = literal > 0 ? static_cast<std::size_t>(length - anchor) >= literal &&
                                  std::memcmp(subject + anchor, plan.literal.data(), literal) == 0
                            : InSet(plan.anchor_set, subject[anchor]);
    if (anchor < from || !fits) {
      from = std::max(from, anchor + 1);
      continue;
    }
    std::int32_t run = anchor;
    while (run > from && InSet(plan.lead_set, subject[run - 1])) --run;
    meter_.SpendBytes(anchor - run);
    auto candidate = static_cast<std::int32_t>(std::max<std::int64_t>(run, std::int64_t{anchor} - plan.lead_max));
    if (anchor - candidate >= plan.lead_min) return TCandidate{candidate, prog::FirstNode, candidate, anchor + 1};
    from = anchor + 1;
  }
  return std::nullopt;
}

// Candidates are the positions that fit the first-character set and what
// can follow, and the terminating zero last when an empty match can end the
// subject.
std::optional<TCandidate> TCandidateWalk::NextFirstChar(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  const scan::Byte* end = subject + length;
  auto find = [&](const scan::Byte* at, const scan::Byte* to) { return scan::FindInSet(at, to, plan.first_chars); };
  std::int32_t p = std::max(from, start_);
  if (p < length) {
    bool checked = false;
    if (!plan.fingerprint.Empty())
      p = NextAnchor(p, checked);
    else
      p = static_cast<std::int32_t>(Scan(subject + p, end, 0, find) - subject);
    if (p < length) {
      meter_.Spend(1);
      return TCandidate{p, prog::FirstNode, p, -1};  // After looks at the run
    }
  }
  if (plan.zero_starts && from <= length) return TCandidate{length, prog::FirstNode, length, length + 1};
  return std::nullopt;
}

// Where the run of the leading repeat's class that starts at `start` ends,
// looking at most `most` bytes far.
std::int32_t TCandidateWalk::RunEnd(std::int32_t start, std::int32_t most) {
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
std::int32_t TCandidateWalk::HopelessRun(std::int32_t start) {
  if (plan_.lead == prog::NoNode) return 0;
  std::int32_t run = RunEnd(start, plan_.lead_max) - start;
  return run < plan_.lead_max ? run : 0;
}

}  // namespace morvane
