// Which matcher searches, for one compiled program: the choice, the budgets
// it gives the matchers and what it keeps between searches. The pattern
// object (Pattern.h) keeps storage, settings and results; it hands each
// search to the strategy of its program.
//
// The matchers, and how each says that it cannot answer:
//   - the backtracker (Backtracker.h) takes every program; under a budget it
//     may give up (TAttempt::GaveUp);
//   - the lazy DFA (LazyDfa.h) takes the programs that TLazyDfa::Takes
//     accepts and finds a match's bounds only; it may give up
//     (TDfaAnswer::GaveUp) when its cache thrashes;
//   - the linear matcher (LinearMatcher.h) takes the programs that
//     TakesLinearPath accepts and always answers, groups included.
// All of them ask the candidates (Prefilter.h) where a match may begin when
// nothing is alive, so none tries a place that the plan rules out.
//
// The paths (TPattern::SearchPath):
//   Backtracking  the backtracker alone, with MatchLimit and
//                 BacktrackMemoryLimit and their errors;
//   Linear        for a program the linear matcher takes (others raise
//                 1018: LinearTakes): the DFA finds the bounds, the
//                 backtracker the groups over them under a budget in
//                 proportion to the span (the linear matcher over the span
//                 past it); where the DFA does not take the program or gives
//                 up on a subject, the linear matcher searches;
//   Automatic     for a program the linear matcher takes: the backtracker
//                 first, under a budget of node visits (and of one
//                 attempt's) and of frames, proportional to the subject;
//                 the visits are the subject's, shared by every search of
//                 it (ExecNext); once they are spent, the Linear path
//                 searches again, and goes on doing so for the rest of that
//                 subject. Other programs: as Backtracking.
// Every matcher spends its steps on the one meter of the search
// (SearchMeter.h), whichever of them it took.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/Analysis.h"
#include "engine/Backtracker.h"
#include "engine/LazyDfa.h"
#include "engine/LinearMatcher.h"
#include "engine/LinearProgram.h"
#include "engine/Listing.h"
#include "engine/MatchEngine.h"
#include "engine/ProgramIndex.h"
#include "engine/SearchMeter.h"
#include "engine/SearchPlan.h"
#include "engine/Vocabulary.h"

namespace morvane {

// What a program's searches read besides the program, fixed with it: the
// object drops its program whenever one of them changes.
struct TProgramSettings {
  TCharSet line_breaks{};  // '.' without s and the line anchors
  TCharSet word_chars{};   // the word edges
  TPairedSeparator paired;
  TCaseTable flip{};       // the case inversion the program was compiled with
};

enum class TMatcherPath { Automatic, Backtracking, Linear };

// What one search is asked besides the subject and where it starts.
struct TSearchAsk {
  TMatcherPath path = TMatcherPath::Automatic;
  std::int64_t match_limit = 0;   // node visits of one attempt (Backtracking), 0: none
  std::size_t memory_limit = 0;   // bytes of backtracking state
  TSearchMeter* meter = nullptr;  // the whole search's steps
  TRaise raise;                   // errors of the matchers
};

class TStrategy {
 public:
  // The program must outlive the strategy and stay unchanged.
  TStrategy(std::span<const std::uint8_t> program, const TProgramHints& hints, const TProgramSettings& settings);
  ~TStrategy();
  TStrategy(const TStrategy&) = delete;
  TStrategy& operator=(const TStrategy&) = delete;

  // Whether searches under `path` take linear time.
  bool LinearTime(TMatcherPath path) const { return path != TMatcherPath::Backtracking && linear_; }
  // Whether the linear matcher takes a search of a subject of `size` bytes;
  // false is error 1018 on the Linear path.
  bool LinearTakes(std::int32_t size) const;

  // Storing a subject. ListsPlaces: whether the program's plan has places
  // for a listing to find (then CopyAndList or List store it, else the
  // caller stores it and calls Unlist).
  bool ListsPlaces() const;
  std::size_t CopyAndList(unsigned char* to, std::string_view text);
  std::size_t List(std::string_view text);
  void Unlist();

  // Searches the subject from `start` (0-based, at most its size): true when
  // it matched, with the groups written; false with every group unset.
  bool Search(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups);

 private:
  TAttempt Backtrack(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, std::int64_t budget,
                     TGroupSlots groups);
  void BindBacktracker(const TSubject& subject, const TSearchAsk& ask, std::int64_t budget,
                       std::int64_t attempt_budget, std::size_t frames, TGroupSlots groups);
  bool SearchLinear(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups);
  enum class TDfaOutcome { NoMatch, Match, Undecided };
  TDfaOutcome SearchDfa(const TSubject& subject, std::int32_t start, const TSearchAsk& ask, TGroupSlots groups);
  void Learn();

  std::span<const std::uint8_t> program_;
  TProgramSettings settings_;
  TProgramIndex index_;
  TSearchPlan plan_;
  bool linear_;  // the linear path takes the program
  TListing listing_;
  // What the listings have shown (Learn).
  bool learned_ = false;
  std::int64_t checked_ = 0;
  std::array<std::int64_t, scan::TCheck::MostAfter> turned_away_{};
  // Kept from search to search with the memory they have grown.
  std::unique_ptr<TBacktracker> backtracker_;
  TBacktrackInput backtrack_input_;  // what the backtracker reads, as it last searched
  std::unique_ptr<TLinearMatcher> linear_matcher_;
  std::unique_ptr<TLazyDfa> dfa_;
  int dfa_takes_ = -1;  // the DFA takes the program (1) or not (0); -1 until a search asks
  // Automatic's budget of backtracker visits belongs to a subject, not to
  // one search of it: what is left of it for the subject numbered
  // budget_subject_ (0: none yet). The searches of a subject that has spent
  // it (ExecNext) go to the linear path at once.
  std::uint64_t budget_subject_ = 0;
  std::int64_t budget_left_ = 0;
  // The subjects (their numbers; 0: none) on which the DFA last gave up,
  // and the backtracker last spent its budget over a DFA span.
  std::uint64_t dfa_gave_up_on_ = 0;
  std::uint64_t span_budget_spent_on_ = 0;
};

}  // namespace morvane
