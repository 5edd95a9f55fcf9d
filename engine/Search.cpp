// The search: the leftmost position at which the program matches, found by
// trying candidate positions with the matcher (Matcher.cpp). The hints of the
// program (Pattern.h) skip positions without running the matcher.
#include <algorithm>
#include <cstring>

#include "engine/Errors.h"
#include "engine/Listing.h"
#include "engine/Matcher.h"
#include "engine/Pattern.h"
#include "engine/Scan.h"
#include "engine/SearchPlan.h"

namespace morvane {

using prog::InSet;

namespace {

// Walks the places of a pair that Exec listed, from a start on.
class TListedPairs {
 public:
  // The walk begins where the last one stopped when that is shortly before
  // `start` (as for ExecNext), else it looks the block up.
  TListedPairs(scan::TPairList* list, std::size_t start) : list_(list) {
    if (list_ == nullptr) return;
    const auto& blocks = list_->blocks;
    auto before_start = [start](const scan::TPairBlock& b) { return b.start + 64 <= start; };
    auto first = blocks.begin();
    std::size_t resume = list_->resume;
    if (resume <= blocks.size() && (resume == 0 || before_start(blocks[resume - 1]))) {
      first += static_cast<std::ptrdiff_t>(resume);
      for (int step = 0; step < 8 && first != blocks.end() && before_start(*first); ++step) ++first;
    }
    if (first != blocks.end() && before_start(*first)) first = std::partition_point(first, blocks.end(), before_start);
    block_ = static_cast<std::size_t>(first - blocks.begin());
  }
  ~TListedPairs() {
    if (list_ != nullptr) list_->resume = block_;
  }
  TListedPairs(const TListedPairs&) = delete;
  TListedPairs& operator=(const TListedPairs&) = delete;

  // Where the list ends: no place before it is missing from it.
  std::size_t End() const { return list_ == nullptr ? 0 : list_->listed; }

  // The first listed place at or after p, or End().
  std::size_t Next(std::size_t p) {
    if (p >= End()) return p;
    const auto& blocks = list_->blocks;
    for (; block_ < blocks.size(); ++block_) {
      const scan::TPairBlock& b = blocks[block_];
      if (b.start + 64 <= p) continue;
      std::uint64_t places = p > b.start ? b.places & (~std::uint64_t{0} << (p - b.start)) : b.places;
      if (places == 0) continue;
      return b.start + static_cast<std::size_t>(__builtin_ctzll(places));
    }
    return End();
  }

 private:
  scan::TPairList* list_;
  std::size_t block_ = 0;
};

}  // namespace

bool TPattern::Exec(std::string_view text) {
  if (listing_ && !listing_->Settled()) listing_->Given(text.size());
  // A program that an earlier search has planned, unchanged since, and
  // searched by its prefix: the copy lists the prefix's candidates.
  bool planned = plan_ && !program_.empty() && modifier_bits_ == compiled_modifier_bits_ && !lists_changed_;
  if (planned && !anchored_ && plan_->kind == TSearchPlan::Prefix && !plan_->by_text)
    StoreInputListingPairs(text);
  else
    SetInputString(text);
  return SearchFrom(1);
}

bool TPattern::ExecPos(std::int32_t offset) { return SearchFrom(offset); }

bool TPattern::ExecNext() {
  if (group_start_[0] == Unset || group_end_[0] == Unset) {
    RaiseError(err::ExecNextWithoutExec);
    return false;
  }
  std::int32_t offset = group_end_[0] + 1;
  if (group_end_[0] == group_start_[0]) ++offset;  // do not find the same empty match again
  return SearchFrom(offset);
}

bool TPattern::SearchFrom(std::int32_t offset) {
  ResetGroups();
  if (!EnsureProgram()) return false;
  if (!has_input_) {
    RaiseError(err::NoInputString);
    return false;
  }
  auto length = static_cast<std::int32_t>(InputSize());
  if (offset < 1) {
    RaiseError(err::OffsetBelowOne);
    return false;
  }
  if (offset > length + 1) return false;
  std::int32_t start = offset - 1;
  const char* subject = InputData();

  // Every match contains the must text: without it from start on, nothing can match.
  if (must_text_ != Unset) {
    const auto* from = reinterpret_cast<const scan::Byte*>(subject + start);
    const auto* to = reinterpret_cast<const scan::Byte*>(subject + length);
    if (scan::FindText(from, to, program_.data() + must_text_, static_cast<std::size_t>(must_length_)) == to)
      return false;
  }

  if (!plan_ || !index_) DeriveFromProgram();
  try {
    if (!matcher_) matcher_ = std::make_unique<TMatcher>(*this);
    TMatcher& matcher = *matcher_;
    matcher.Bind();
    if (anchored_) return matcher.TryAt(start);
    switch (plan_->kind) {
      case TSearchPlan::Prefix: return SearchPrefix(matcher, start);
      case TSearchPlan::RunToLiteral: return SearchRunToLiteral(matcher, start);
      case TSearchPlan::FirstChars: break;
    }
    return SearchFirstChars(matcher, start);
  } catch (const TSearchAbandoned&) {
    return false;
  }
}

// Candidates are the places of the prefix, found by two of its bytes: in the
// list that Exec made while copying as far as it goes, by the scanner after.
bool TPattern::SearchPrefix(TMatcher& matcher, std::int32_t start) {
  const TSearchPlan& plan = *plan_;
  const auto* subject = reinterpret_cast<const scan::Byte*>(InputData());
  const scan::Byte* end = subject + InputSize();
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  TListedPairs listed(pairs_listed_ ? &listing_->List() : nullptr, static_cast<std::size_t>(start));
  TPrefixListing* evidence = listing_ && !listing_->Settled() ? listing_.get() : nullptr;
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
    int place = TurnedAwayAt(at + length, end);
    if (evidence) evidence->Tested(place);
    if (place >= 0) continue;
    auto from = static_cast<std::int32_t>(p);
    bool found = plan.after_prefix != prog::NoNode
                     ? matcher.TryAt(from, plan.after_prefix, from + static_cast<std::int32_t>(length))
                     : matcher.TryAt(from);
    if (found) return true;
  }
}

// The first place after the prefix whose byte does not fit what can follow
// it, or -1; the subject's end stops the test (its terminating zero is
// tested, nothing past).
int TPattern::TurnedAwayAt(const unsigned char* after, const unsigned char* end) const {
  for (int i = 0; i < TSearchPlan::AheadPlaces && after + i <= end; ++i) {
    if (!InSet(plan_->ahead[static_cast<std::size_t>(i)], after[i])) return i;
    if (after + i == end) break;
  }
  return -1;
}

// A match is a run of the leading class ending right before the literal,
// whose first byte is outside the class. So each place of the literal has
// one start to try: the earliest from which the repeat can reach it. If that
// attempt fails, every other start up to the literal fails the same way.
bool TPattern::SearchRunToLiteral(TMatcher& matcher, std::int32_t start) {
  const TSearchPlan& plan = *plan_;
  const auto* subject = reinterpret_cast<const scan::Byte*>(InputData());
  auto length = static_cast<std::int32_t>(InputSize());
  for (std::int32_t from = start; from < length;) {
    const scan::Byte* hit = scan::FindText(subject + from, subject + length,
                                           reinterpret_cast<const scan::Byte*>(plan.literal.data()), plan.literal.size());
    if (hit == subject + length) return false;
    auto literal = static_cast<std::int32_t>(hit - subject);
    std::int32_t run = literal;
    while (run > from && InSet(plan.lead_set, subject[run - 1])) --run;
    std::int64_t earliest = std::max<std::int64_t>(run, std::int64_t{literal} - plan.lead_max);
    auto candidate = static_cast<std::int32_t>(earliest);
    if (literal - candidate >= plan.lead_min && matcher.TryAt(candidate)) return true;
    from = literal + 1;
  }
  return false;
}

// Candidates are the bytes of the first-character set, and the terminating
// zero last when an empty match can end the subject.
bool TPattern::SearchFirstChars(TMatcher& matcher, std::int32_t start) {
  const TSearchPlan& plan = *plan_;
  const auto* subject = reinterpret_cast<const scan::Byte*>(InputData());
  auto length = static_cast<std::int32_t>(InputSize());
  const scan::Byte* end = subject + length;
  for (std::int32_t p = start; p < length;) {
    const scan::Byte* hit = end;
    switch (plan.scanner) {
      case TSearchPlan::Bytes:
        if (plan.byte_count > 0) hit = scan::FindAnyOf(subject + p, end, plan.bytes, plan.byte_count);
        break;
      case TSearchPlan::Range: hit = scan::FindInRange(subject + p, end, plan.lo, plan.hi); break;
      case TSearchPlan::Set: hit = scan::FindInSet(subject + p, end, first_chars_); break;
    }
    if (hit == end) break;
    p = static_cast<std::int32_t>(hit - subject);
    if (plan.lead_disjoint) {
      std::int32_t run_end = RunEnd(p);
      if (run_end - p > plan.lead_max) p = run_end - plan.lead_max;
      if (run_end - p >= plan.lead_min && matcher.TryAt(p)) return true;
      p = run_end + 1;  // every start up to the run's end is settled
      continue;
    }
    if (matcher.TryAt(p)) return true;
    p += 1 + HopelessRun(p);
  }
  return plan.zero_starts && matcher.TryAt(length);
}

// Where the run of the leading repeat's class that starts at `start` ends,
// looking at most `most` bytes far.
std::int32_t TPattern::RunEnd(std::int32_t start, std::int32_t most) const {
  const auto* subject = reinterpret_cast<const scan::Byte*>(InputData());
  std::int32_t limit = start + std::min(static_cast<std::int32_t>(InputSize()) - start, most);
  std::int32_t end = start;
  while (end < limit && InSet(plan_->lead_set, subject[end])) ++end;
  return end;
}

// After a failed attempt at `start`: how many of the following starts are
// proved hopeless by a leading simple repeat that stopped at the end of its
// run (not at its maximum), since from each of them the repeat reaches only
// ends already tried with the same rest of the pattern.
std::int32_t TPattern::HopelessRun(std::int32_t start) const {
  if (plan_->lead == prog::NoNode) return 0;
  std::int32_t run = RunEnd(start, plan_->lead_max) - start;
  return run < plan_->lead_max ? run : 0;
}

}  // namespace morvane
