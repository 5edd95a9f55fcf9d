// The choice of matcher for each search; see Strategy.h.
#include "engine/Strategy.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "engine/LinearEngines.h"
#include "engine/Prefilter.h"

namespace morvane {

namespace {

// Automatic search of a program that the linear matcher takes: first the
// backtracker, within a budget of node visits, proportional to the subject
// and shared by all its searches, and of bytes of frames, proportional to
// the rest of it; once it passes either, the linear matcher searches again
// from the start. The pages' own patterns stay far within the budget (over
// the corpus no search of the grabber's patterns makes more than 0.2 visits
// a byte, nor more than 9,000 in all), so they keep the backtracker's speed;
// a pattern that backtracks without end costs at most the budget before it
// becomes linear.
constexpr std::int64_t AutomaticVisitsPerByte = 4;
constexpr std::int64_t AutomaticVisitsFloor = 50'000;
// And within it, the visits of one attempt: over the corpus no attempt of
// the pages' own patterns makes more than 400, while one that backtracks
// without end passes this within some 50 microseconds, long before the
// search's budget a byte of a long subject would notice.
constexpr std::int64_t AutomaticAttemptVisits = 20'000;
// The frames: a pattern that leaves a choice point a word, as '^(\w+\s?)*$'
// does over text that it matches, keeps about 12 bytes of them a byte, which
// a bound of 1 MiB alone would cut off at a subject of 100 KiB, for a search
// then ten times slower a byte. Past 64 MiB the linear matcher, whose memory
// does not grow with the subject, is the better trade.
constexpr std::size_t AutomaticFrameFloor = std::size_t{1} << 20;
constexpr std::size_t AutomaticFramesPerByte = 16;
constexpr std::size_t AutomaticFrameMost = std::size_t{64} << 20;

// Positions checked by the listings before the strategy decides whether a
// set after the text joins the fingerprint: a few pages' worth.
constexpr std::int64_t LearnAfterChecks = 256;

// The backtracker's budget for the groups over a span that the lazy DFA
// found: the pages' own patterns take one or two node visits a byte there,
// and a span is one match of many in a subject, so the floor is small; once
// one span spends it, the linear matcher takes the spans of that subject.
constexpr std::int64_t SpanVisitsPerByte = 4;
constexpr std::int64_t SpanVisitsFloor = 1'000;
// Its frames over the span: a repeated group leaves a few frames a pass, so
// a long match of short passes ('^(\w+\s?)*$' over a page) needs more than
// a fixed bound, in proportion to the span (and never past
// BacktrackMemoryLimit).
constexpr std::size_t SpanFramesPerByte = 32;

// The program number the backtracker's memos and the linear matchers'
// tables are keyed by: one strategy, one program, one of each matcher.
constexpr std::uint64_t OwnProgram = 1;

}  // namespace

TStrategy::TStrategy(std::span<const std::uint8_t> program, const TProgramHints& hints,
                     const TProgramSettings& settings)
    : program_(program),
      settings_(settings),
      index_(program, settings_.flip),
      plan_(PlanSearch(program, hints, settings_.flip)),
      linear_(TakesLinearPath(program)) {
  backtrack_input_.program = program_;
  backtrack_input_.index = &index_;
  backtrack_input_.program_number = OwnProgram;
  backtrack_input_.line_breaks = &settings_.line_breaks;
  backtrack_input_.word_chars = &settings_.word_chars;
  backtrack_input_.paired = settings_.paired;
  backtrack_input_.flip = &settings_.flip;
}

TStrategy::~TStrategy() = default;

// The linear matchers count the passes of a loop with an open maximum only
// as far as its minimum, which holds while no subject is as long as that
// maximum.
bool TStrategy::LinearTakes(std::int32_t size) const { return linear_ && size < prog::UnboundedCount; }

bool TStrategy::ListsPlaces() const {
  return plan_.kind != TSearchPlan::Anchored && !plan_.by_text && !plan_.fingerprint.Empty();
}

std::size_t TStrategy::CopyAndList(unsigned char* to, std::string_view text) {
  std::size_t size = listing_.CopyAndList(to, text, plan_.fingerprint, plan_.check);
  Learn();
  return size;
}

std::size_t TStrategy::List(std::string_view text) {
  std::size_t size = listing_.List(text, plan_.fingerprint, plan_.check);
  Learn();
  return size;
}

// What the listings show: once enough positions have been checked, a set
// after the text that turned most of them away joins the fingerprint, where
// the scanner turns them away many at a time (the check before it, and the
// plan, know nothing of which set that is on real pages: the first places
// after 'href=' hold every letter a link can begin with). Decided once.
void TStrategy::Learn() {
  if (learned_) return;
  const scan::TPlaceList& places = listing_.Places();
  checked_ += places.checked;
  for (std::size_t i = 0; i < turned_away_.size(); ++i) turned_away_[i] += places.turned_away[i];
  if (checked_ < LearnAfterChecks) return;
  learned_ = true;
  auto most = std::max_element(turned_away_.begin(), turned_away_.end());
  auto set = static_cast<int>(most - turned_away_.begin());
  const scan::TCheck& check = plan_.check;
  if (*most * 2 <= checked_ || set >= check.AfterCount() || check.AfterPlace(set) < 0) return;
  plan_.fingerprint.AddLate(check.AfterPlace(set), check.After(set));
}

void TStrategy::Unlist() { listing_.Unlist(); }

bool TStrategy::Search(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups) {
  bool linear = linear_ && subject.size < prog::UnboundedCount;
  switch (ask.path) {
    case TMatcherPath::Backtracking: return Backtrack(subject, start, ask, 0, groups) == TAttempt::Matched;
    case TMatcherPath::Linear: return SearchLinear(subject, start, ask, groups);
    case TMatcherPath::Automatic: break;
  }
  if (!linear) return Backtrack(subject, start, ask, 0, groups) == TAttempt::Matched;
  // The budget is the subject's: a subject of many matches found by
  // ExecNext pays it once, however many searches spend it.
  if (budget_subject_ != subject.number) {
    budget_subject_ = subject.number;
    budget_left_ = AutomaticVisitsFloor + AutomaticVisitsPerByte * (std::int64_t{subject.size} + 1);
  }
  if (budget_left_ > 0) {
    TAttempt outcome = Backtrack(subject, start, ask, budget_left_, groups);
    budget_left_ = outcome == TAttempt::GaveUp ? 0 : budget_left_ - backtracker_->BudgetSpent();
    if (outcome != TAttempt::GaveUp) return outcome == TAttempt::Matched;
    std::fill(groups.begin(), groups.end(), UnsetSlot);
  }
  return SearchLinear(subject, start, ask, groups);
}

// The backtracker over the candidates; budget 0: MatchLimit and
// BacktrackMemoryLimit with their errors, else the budget of Automatic,
// after which it gives up.
TAttempt TStrategy::Backtrack(const TSubject& subject, std::int32_t start, const TSearchAsk& ask,
                              std::int64_t budget, TGroupSlots groups) {
  std::size_t frames = std::clamp(AutomaticFramesPerByte * static_cast<std::size_t>(subject.size - start + 1),
                                  AutomaticFrameFloor, AutomaticFrameMost);
  BindBacktracker(subject, ask, budget, budget > 0 ? AutomaticAttemptVisits : 0, frames, groups);
  TCandidateWalk candidates(plan_, subject, start, &listing_, *ask.meter);
  return backtracker_->Search(candidates);
}

// budget 0: MatchLimit and BacktrackMemoryLimit with their errors; else that
// budget of node visits, attempt_budget of them for one attempt (0: no such
// bound) and at most `frames` bytes of frames.
void TStrategy::BindBacktracker(const TSubject& subject, const TSearchAsk& ask, std::int64_t budget,
                                std::int64_t attempt_budget, std::size_t frames, TGroupSlots groups) {
  if (!backtracker_) backtracker_ = std::make_unique<TBacktracker>();
  TBacktrackInput& input = backtrack_input_;  // the program's parts are set once
  // Field by field: the subject was just made with narrow stores, which a
  // copy of the whole would read back wide and stall on.
  input.subject.bytes = subject.bytes;
  input.subject.size = subject.size;
  input.subject.number = subject.number;
  input.match_limit = ask.match_limit;
  input.memory_limit = budget > 0 ? std::min(ask.memory_limit, frames) : ask.memory_limit;
  input.search_budget = budget;
  input.attempt_budget = attempt_budget;
  input.meter = ask.meter;
  input.raise = ask.raise;
  backtracker_->Bind(input, groups);
}

// The linear path: the lazy DFA finds the match's bounds, and the groups
// are found over them; where the DFA does not take the program, or gives up
// on the subject, the linear matcher searches.
bool TStrategy::SearchLinear(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups) {
  if (!linear_matcher_) linear_matcher_ = std::make_unique<TLinearMatcher>();
  linear_matcher_->Bind(TLinearInput{TLinearSource{program_, &settings_.flip, &settings_.line_breaks, settings_.paired},
                                     OwnProgram, subject, &settings_.line_breaks, &settings_.word_chars,
                                     settings_.paired, ask.raise, ask.meter},
                        groups);
  if (LinearEngines() != TLinearEngines::PikeVmOnly) {
    switch (SearchDfa(subject, start, ask, groups)) {
      case TDfaOutcome::NoMatch: return false;
      case TDfaOutcome::Match: return true;
      case TDfaOutcome::Undecided: break;
    }
  }
  TCandidateWalk candidates(plan_, subject, start, &listing_, *ask.meter);
  return linear_matcher_->Search(candidates);
}

namespace {

// The candidates as the DFA asks for them, when nothing is alive.
std::int32_t NextStart(void* context, std::int32_t from) {
  auto& walk = *static_cast<TCandidateWalk*>(context);
  std::optional<TCandidate> next = walk.Next(from);
  return next ? next->start : -1;
}

}  // namespace

// The DFA's answer for the search from `start`, its groups written for a
// match; Undecided when it does not take the program or gave up. The linear
// matcher must be bound.
TStrategy::TDfaOutcome TStrategy::SearchDfa(const TSubject& subject, std::int32_t start, const TSearchAsk& ask,
                                            TGroupSlots groups) {
  TDfaCounts& counts = DfaCounts();
  TDfaSettings settings{program_, &settings_.flip, &settings_.line_breaks, &settings_.word_chars, settings_.paired};
  if (dfa_takes_ < 0) dfa_takes_ = TLazyDfa::Takes(settings) ? 1 : 0;
  // Once it gave up on this subject, the searches after it (ExecNext) go
  // to the linear matcher at once.
  if (dfa_takes_ == 0 || dfa_gave_up_on_ == subject.number) {
    ++(dfa_takes_ == 0 ? counts.not_taken : counts.gave_up);
    return TDfaOutcome::Undecided;
  }
  TCandidateWalk walk(plan_, subject, start, &listing_, *ask.meter);
  if (!walk.Possible()) {
    ++counts.answered;
    return TDfaOutcome::NoMatch;
  }
  // Candidates that stand at most positions cost the DFA more to stop at
  // than they save: it then reads every byte.
  bool anchored = plan_.kind == TSearchPlan::Anchored;
  TDfaCandidates candidates;
  if (!anchored && (plan_.kind != TSearchPlan::FirstChars || !plan_.fingerprint.Empty()))
    candidates = {NextStart, &walk};
  if (!dfa_) dfa_ = std::make_unique<TLazyDfa>();
  dfa_->Bind(TDfaInput{settings, OwnProgram, subject, anchored, candidates, ask.meter});
  TDfaAnswer answer = dfa_->Find(start);
  switch (answer.kind) {
    case TDfaAnswer::GaveUp:
      ++counts.gave_up;
      dfa_gave_up_on_ = subject.number;
      return TDfaOutcome::Undecided;
    case TDfaAnswer::NoMatch:
      ++counts.answered;
      return TDfaOutcome::NoMatch;
    case TDfaAnswer::Match: break;
  }
  ++counts.answered;
  if (linear_matcher_->GroupSlots() <= 2) {
    groups[0] = answer.start;
    groups[1] = answer.end;
    return TDfaOutcome::Match;
  }
  // The groups: the backtracker's first path from the start, which ends
  // where the DFA says, under a budget in proportion to the span; past it,
  // the linear matcher over the span, and over every span of the subject
  // after it.
  if (span_budget_spent_on_ != subject.number && LinearEngines() != TLinearEngines::DfaThenPikeVm) {
    std::int64_t span = std::int64_t{answer.end} - answer.start + 1;
    BindBacktracker(subject, ask, SpanVisitsFloor + SpanVisitsPerByte * span, 0,
                    std::max(AutomaticFrameFloor, SpanFramesPerByte * static_cast<std::size_t>(span)), groups);
    TAttempt attempt = backtracker_->TryAt(answer.start, prog::FirstNode, answer.start);
    assert(attempt != TAttempt::Failed && "the backtracker finds no path over the DFA's span");
    assert((attempt != TAttempt::Matched || groups[1] == answer.end) && "the backtracker's first path ends elsewhere");
    if (attempt == TAttempt::Matched) return TDfaOutcome::Match;
    span_budget_spent_on_ = subject.number;
  }
  std::fill(groups.begin(), groups.end(), UnsetSlot);
  bool spanned = linear_matcher_->MatchSpan(answer.start, answer.end);
  assert(spanned && "the linear matcher finds no path over the DFA's span");
  return spanned ? TDfaOutcome::Match : TDfaOutcome::NoMatch;
}

}  // namespace morvane
