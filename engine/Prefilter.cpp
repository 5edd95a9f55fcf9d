// The candidates of a search; see Prefilter.h.
#include "engine/Prefilter.h"

#include <algorithm>
#include <limits>

namespace morvane {

TCandidates::TCandidates(const TSearchPlan& plan, const TSubject& subject, std::int32_t start,
                         TPrefixListing* listing, TSearchMeter& meter)
    : plan_(plan),
      subject_(subject.bytes),
      size_(subject.size),
      start_(start),
      meter_(meter),
      evidence_(listing != nullptr && !listing->Settled() ? listing : nullptr),
      listed_(plan.kind == TSearchPlan::Prefix && listing != nullptr && listing->Listed() ? &listing->List() : nullptr,
              static_cast<std::size_t>(start)) {}

template <class Find>
const scan::Byte* TCandidates::Scan(const scan::Byte* from, const scan::Byte* to, std::size_t reach, Find find) {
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
bool TCandidates::Possible() {
  if (plan_.must.empty()) return true;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan_.must.data());
  std::size_t length = plan_.must.size();
  const scan::Byte* end = subject_ + size_;
  auto find = [&](const scan::Byte* from, const scan::Byte* to) { return scan::FindText(from, to, text, length); };
  return Scan(subject_ + start_, end, length - 1, find) != end;
}

std::optional<TCandidate> TCandidates::Next(std::int32_t from) {
  switch (plan_.kind) {
    case TSearchPlan::Anchored:
      if (from > start_) return std::nullopt;
      return TCandidate{start_, prog::FirstNode, start_, std::numeric_limits<std::int32_t>::max()};
    case TSearchPlan::Prefix: return NextPrefix(from);
    case TSearchPlan::RunToLiteral: return NextBeforeLiteral(from);
    case TSearchPlan::FirstChars: return NextFirstChar(from);
  }
  return std::nullopt;
}

std::int32_t TCandidates::After(const TCandidate& failed) {
  if (failed.resume >= 0) return failed.resume;
  return failed.start + 1 + HopelessRun(failed.start);
}

// Candidates are the places of the prefix, found by two of its bytes: in the
// list that storing the subject made as far as it goes, by the scanner after.
std::optional<TCandidate> TCandidates::NextPrefix(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  const scan::Byte* end = subject + size_;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  auto find_text = [&](const scan::Byte* at, const scan::Byte* to) { return scan::FindText(at, to, text, length); };
  auto find_pair = [&](const scan::Byte* at, const scan::Byte* to) {
    return scan::FindPair(at, to, plan.first[0], plan.first[1], plan.gap, plan.rare[0], plan.rare[1]);
  };
  for (auto p = static_cast<std::size_t>(std::max(from, start_));; ++p) {
    std::size_t before = p;
    p = listed_.Next(p);
    meter_.SpendBytes(static_cast<std::int64_t>(p - before));  // passed over as a scan would
    if (plan.by_text)
      p = static_cast<std::size_t>(Scan(subject + p, end, length - 1, find_text) - subject);
    else if (p >= listed_.End())
      p = static_cast<std::size_t>(Scan(subject + p, end, static_cast<std::size_t>(plan.gap), find_pair) - subject);
    const scan::Byte* at = subject + p;
    if (static_cast<std::size_t>(end - at) < length) return std::nullopt;
    meter_.Spend(1);
    bool same = true;
    if (!plan.by_text)  // FindText compared it all
      for (std::size_t i = 0; i < length && same; ++i) same = at[i] == text[i] || at[i] == partners[i];
    if (!same) continue;
    int place = TurnedAwayAt(at + length);
    if (evidence_) evidence_->Tested(place);
    if (place >= 0) continue;
    auto start = static_cast<std::int32_t>(p);
    if (plan.after_prefix != prog::NoNode)
      return TCandidate{start, plan.after_prefix, start + static_cast<std::int32_t>(length), start + 1};
    return TCandidate{start, prog::FirstNode, start, start + 1};
  }
}

// The first place after the prefix whose byte does not fit what can follow
// it, or -1; the subject's end stops the test (its terminating zero is
// tested, nothing past).
int TCandidates::TurnedAwayAt(const unsigned char* after) const {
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
std::optional<TCandidate> TCandidates::NextBeforeLiteral(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.literal.data());
  std::size_t text_length = plan.literal.size();
  auto find = [&](const scan::Byte* at, const scan::Byte* to) { return scan::FindText(at, to, text, text_length); };
  for (from = std::max(from, start_); from < length;) {
    const scan::Byte* hit = Scan(subject + from, subject + length, text_length - 1, find);
    if (hit == subject + length) return std::nullopt;
    auto literal = static_cast<std::int32_t>(hit - subject);
    std::int32_t run = literal;
    while (run > from && InSet(plan.lead_set, subject[run - 1])) --run;
    meter_.Spend(1 + (literal - run) / TSearchMeter::BytesPerStep);
    auto candidate = static_cast<std::int32_t>(std::max<std::int64_t>(run, std::int64_t{literal} - plan.lead_max));
    if (literal - candidate >= plan.lead_min) return TCandidate{candidate, prog::FirstNode, candidate, literal + 1};
    from = literal + 1;
  }
  return std::nullopt;
}

// Candidates are the bytes of the first-character set, and the terminating
// zero last when an empty match can end the subject.
std::optional<TCandidate> TCandidates::NextFirstChar(std::int32_t from) {
  const TSearchPlan& plan = plan_;
  const scan::Byte* subject = subject_;
  std::int32_t length = size_;
  const scan::Byte* end = subject + length;
  const TSetShape& shape = plan.shape;
  auto find = [&](const scan::Byte* at, const scan::Byte* to) {
    switch (shape.kind) {
      case TSetShape::Bytes: return shape.count > 0 ? scan::FindAnyOf(at, to, shape.bytes, shape.count) : to;
      case TSetShape::Range: return scan::FindInRange(at, to, shape.lo, shape.hi);
      case TSetShape::Set: return scan::FindInSet(at, to, plan.first_chars);
    }
    return to;
  };
  for (std::int32_t p = std::max(from, start_); p < length;) {
    const scan::Byte* hit = Scan(subject + p, end, 0, find);
    if (hit == end) break;
    p = static_cast<std::int32_t>(hit - subject);
    meter_.Spend(1);
    if (!plan.lead_disjoint) return TCandidate{p, prog::FirstNode, p, -1};  // After looks at the run
    std::int32_t run_end = RunEnd(p, std::numeric_limits<std::int32_t>::max());
    if (run_end - p > plan.lead_max) p = run_end - plan.lead_max;
    if (run_end - p >= plan.lead_min) return TCandidate{p, prog::FirstNode, p, run_end + 1};
    p = run_end + 1;  // every start up to the run's end is settled
  }
  if (plan.zero_starts && from <= length) return TCandidate{length, prog::FirstNode, length, length + 1};
  return std::nullopt;
}

// Where the run of the leading repeat's class that starts at `start` ends,
// looking at most `most` bytes far.
std::int32_t TCandidates::RunEnd(std::int32_t start, std::int32_t most) {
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
std::int32_t TCandidates::HopelessRun(std::int32_t start) {
  if (plan_.lead == prog::NoNode) return 0;
  std::int32_t run = RunEnd(start, plan_.lead_max) - start;
  return run < plan_.lead_max ? run : 0;
}

}  // namespace morvane
