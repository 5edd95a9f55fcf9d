// The choice of matcher for each search; see Strategy.h.
#include "engine/Strategy.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "engine/Prefilter.h"

namespace morvane {

namespace {

// Automatic search of a program that the linear matcher takes: first the
// backtracker, within a budget of node visits and of bytes of frames, both
// proportional to the rest of the subject; once it passes either, the linear
// matcher searches again from the start. The pages' own patterns stay far
// within the budget (over the corpus no search of the grabber's patterns
// makes more than 0.2 visits a byte, nor more than 9,000 in all), so they
// keep the backtracker's speed; a pattern that backtracks without end costs
// at most the budget before it becomes linear.
constexpr std::int64_t AutomaticVisitsPerByte = 4;
constexpr std::int64_t AutomaticVisitsFloor = 50'000;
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

// The program number the backtracker's memos are keyed by: one strategy, one
// program, one backtracker.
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

// The linear matcher counts the passes of a loop with an open maximum only
// as far as its minimum, which holds while no subject is as long as that
// maximum.
bool TStrategy::LinearTakes(std::int32_t size) { return linear_ && size < prog::UnboundedCount && Unrolled(); }

// The states of the linear matcher, made on the first search that needs
// them; false (and the program no longer linear) if they cannot be made,
// which TakesLinearPath rules out.
bool TStrategy::Unrolled() {
  if (unrolled_) return true;
  std::optional<TLinearProgram> unrolled = UnrollProgram(program_, settings_.flip, settings_.line_breaks);
  assert(unrolled && "TakesLinearPath and UnrollProgram disagree");
  if (!unrolled) {
    linear_ = false;
    return false;
  }
  unrolled_ = std::make_unique<TLinearProgram>(std::move(*unrolled));
  return true;
}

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
  // Once a search of this subject has spent the budget, the searches after
  // it (ExecNext) go to the linear matcher at once.
  if (budget_spent_on_ == subject.number && Unrolled()) return SearchLinear(subject, start, ask, groups);
  std::int64_t budget = AutomaticVisitsFloor + AutomaticVisitsPerByte * (std::int64_t{subject.size} - start + 1);
  TAttempt outcome = Backtrack(subject, start, ask, budget, groups);
  if (outcome != TAttempt::GaveUp) return outcome == TAttempt::Matched;
  std::fill(groups.begin(), groups.end(), UnsetSlot);
  budget_spent_on_ = subject.number;
  if (Unrolled()) return SearchLinear(subject, start, ask, groups);
  return Backtrack(subject, start, ask, 0, groups) == TAttempt::Matched;
}

// The backtracker over the candidates; budget 0: MatchLimit and
// BacktrackMemoryLimit with their errors, else the budget of Automatic,
// after which it gives up.
TAttempt TStrategy::Backtrack(const TSubject& subject, std::int32_t start, const TSearchAsk& ask,
                              std::int64_t budget, TGroupSlots groups) {
  if (!backtracker_) backtracker_ = std::make_unique<TBacktracker>();
  TBacktrackInput& input = backtrack_input_;  // the program's parts are set once
  // Field by field: the subject was just made with narrow stores, which a
  // copy of the whole would read back wide and stall on.
  input.subject.bytes = subject.bytes;
  input.subject.size = subject.size;
  input.subject.number = subject.number;
  input.match_limit = ask.match_limit;
  std::size_t frames = std::clamp(AutomaticFramesPerByte * static_cast<std::size_t>(subject.size - start + 1),
                                  AutomaticFrameFloor, AutomaticFrameMost);
  input.memory_limit = budget > 0 ? std::min(ask.memory_limit, frames) : ask.memory_limit;
  input.search_budget = budget;
  input.meter = ask.meter;
  input.raise = ask.raise;
  backtracker_->Bind(input, groups);
  TCandidateWalk candidates(plan_, subject, start, &listing_, *ask.meter);
  return backtracker_->Search(candidates);
}

bool TStrategy::SearchLinear(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups) {
  if (!linear_matcher_) linear_matcher_ = std::make_unique<TLinearMatcher>();
  linear_matcher_->Bind(
      TLinearInput{unrolled_.get(), subject, &settings_.line_breaks, &settings_.word_chars, settings_.paired, ask.meter},
      groups);
  TCandidateWalk candidates(plan_, subject, start, &listing_, *ask.meter);
  return linear_matcher_->Search(candidates);
}

}  // namespace morvane
