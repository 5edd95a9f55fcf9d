// The search: the leftmost position at which the program matches, found by
// trying candidate positions with the matcher (Matcher.cpp). The hints of the
// program (Pattern.h) skip positions without running the matcher.
#include <algorithm>
#include <cstring>

#include "engine/Errors.h"
#include "engine/Matcher.h"
#include "engine/Pattern.h"
#include "engine/Scan.h"
#include "engine/SearchPlan.h"

namespace morvane {

using prog::InSet;

bool TPattern::Exec(std::string_view text) {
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
  if (must_text_ != Unset &&
      memmem(subject + start, static_cast<std::size_t>(length - start), program_.data() + must_text_,
             static_cast<std::size_t>(must_length_)) == nullptr) {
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

// Candidates are the places of the prefix, found by two of its bytes.
bool TPattern::SearchPrefix(TMatcher& matcher, std::int32_t start) {
  const TSearchPlan& plan = *plan_;
  const auto* subject = reinterpret_cast<const scan::Byte*>(InputData());
  const scan::Byte* end = subject + InputSize();
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  for (const scan::Byte* p = subject + start;; ++p) {
    p = scan::FindPair(p, end, plan.first[0], plan.first[1], plan.gap, plan.rare[0], plan.rare[1]);
    if (static_cast<std::size_t>(end - p) < length) return false;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = p[i] == text[i] || p[i] == partners[i];
    if (!same || !MayFollowPrefix(p + length, end)) continue;
    auto at = static_cast<std::int32_t>(p - subject);
    bool found = plan.after_prefix != prog::NoNode
                     ? matcher.TryAt(at, plan.after_prefix, at + static_cast<std::int32_t>(length))
                     : matcher.TryAt(at);
    if (found) return true;
  }
}

// Whether the bytes from `after` on fit what can follow the prefix; the
// subject's end stops the test (its terminating zero is tested, nothing past).
bool TPattern::MayFollowPrefix(const unsigned char* after, const unsigned char* end) const {
  for (int i = 0; i < TSearchPlan::AheadPlaces && after + i <= end; ++i) {
    if (!InSet(plan_->ahead[static_cast<std::size_t>(i)], after[i])) return false;
    if (after + i == end) break;
  }
  return true;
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
    const void* hit = memmem(subject + from, static_cast<std::size_t>(length - from), plan.literal.data(),
                             plan.literal.size());
    if (hit == nullptr) return false;
    auto literal = static_cast<std::int32_t>(static_cast<const scan::Byte*>(hit) - subject);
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
