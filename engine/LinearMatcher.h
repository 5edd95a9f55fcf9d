// The linear-time matcher: the matching engine (MatchEngine.h) of the
// Linear search path and of Automatic once the backtracker's budget is spent.
// It runs the states of LinearProgram.h as threads that step through the
// subject together, one byte at a time, in the order of the backtracker's
// preference (RE2's and Rust's "Pike VM" with priorities):
//   - the threads of one position are kept in priority order; a thread
//     enters a state only if no thread before it has entered it at this
//     position, since the two would have the same future and the backtracker
//     would have tried the earlier one first;
//   - a thread that reaches the end of the program records its match and
//     stops every thread after it; those before it go on, and a match that
//     one of them finds later replaces it;
//   - a thread that reaches an eleventh nested counted loop is recorded the
//     same way, as the error 1014 that the backtracker raises on that path;
//   - threads of an earlier start come before those of a later one, and once
//     a match is recorded no later start is taken: the leftmost start wins.
// Every start position that the search offers joins the threads, so one
// search costs at most (states × subject bytes) steps however many starts it
// tries, where the states are those the program unrolls into, counts
// included; memory is in proportion to the states reached, held in a table
// that is cleared when it grows past LinearTableStates (or four times the
// threads alive, if more). MatchLimit and BacktrackMemoryLimit do not apply.
//
// The candidates (Prefilter.h) give the starts, rising: the threads step up
// to each and it adds its thread; when none is alive the matcher goes on at
// the next candidate at once. MatchSpan finds the groups of a match whose
// bounds another matcher found.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Anchors.h"
#include "engine/LinearProgram.h"
#include "engine/MatchEngine.h"
#include "engine/Prefilter.h"
#include "engine/Program.h"
#include "engine/SearchMeter.h"

namespace morvane {

// The states a matcher keeps before it clears its table: about 7 MiB of
// them, far more than the pages' own patterns reach (a few hundred), while a
// counted repeat of thousands inside another stays bounded.
inline constexpr std::size_t LinearTableStates = std::size_t{1} << 17;

struct TLinearInput {
  TLinearSource source;
  std::uint64_t program_number = 0;  // another number for every program, so that the table knows it
  TSubject subject;
  const TCharSet* line_breaks = nullptr;
  const TCharSet* word_chars = nullptr;
  TPairedSeparator paired;
  TRaise raise;  // for 1014
  TSearchMeter* meter = nullptr;  // spent a step for each state a thread enters or leaves; nullptr: none
};

class TLinearMatcher {
 public:
  void Bind(const TLinearInput& input, TGroupSlots groups);

  // The search: true when it matched, with the groups written.
  bool Search(TCandidateWalk& candidates);

  // The groups of the match that the search from some offset finds at
  // [start, end), which another matcher found (the lazy DFA): the first
  // path in the order of preference from start that ends at end. False when
  // no path does, which a right [start, end) never gives.
  bool MatchSpan(std::int32_t start, std::int32_t end);
  // Group slots the program writes, group 0's included (after Bind).
  int GroupSlots() const { return program_->Slots(); }

 private:
  // The start's thread joins the others, which step up to it first; true
  // once the match is settled. Finish: after the last start.
  bool Join(std::int32_t start);
  bool Finish();

  static constexpr int Slots = 2 * GroupCount;
  // Group slots shared by threads until one of them writes (a Save state).
  struct TCaptures {
    std::int32_t refs = 0;
    std::array<std::int32_t, Slots> slots;
  };
  struct TThread {
    std::int32_t state;
    std::int32_t captures;
  };
  // The threads at one position, in priority order: those in Byte, Match and LoopError states.
  struct TThreadList {
    std::vector<TThread> threads;
    std::uint64_t generation = 0;  // states entered into this list are marked with it
  };

  void Begin(std::int32_t start);
  void Step();
  void Add(TThreadList& list, std::int32_t state, std::int32_t pos, std::int32_t captures);
  bool Enter(TThreadList& list, std::int32_t state);
  bool Holds(TLinearState::Test test, std::int32_t pos) const;
  void KeepTableBounded();
  std::int32_t NewCaptures();
  std::int32_t Writable(std::int32_t captures);
  void Release(std::int32_t captures);
  void ReleaseAll(TThreadList& list, std::size_t from);
  bool Settle();

  std::optional<TLinearProgram> program_;
  std::uint64_t program_number_ = 0;
  std::int32_t start_state_ = -1;  // the program's start, -1 until found since the last clear
  std::size_t table_bound_ = LinearTableStates;
  std::vector<std::int32_t> saved_keys_;  // the keys of the live threads while the table is cleared
  const unsigned char* subject_ = nullptr;
  std::int32_t size_ = 0;
  TAnchorContext anchors_{};
  TPairedSeparator paired_;
  std::int32_t* groups_ = nullptr;
  TRaise raise_;
  TSearchMeter* meter_ = nullptr;
  TSearchMeter unmetered_;  // the meter when the input gives none
  std::int64_t steps_ = 0;  // entered since the last Step spent them

  std::int32_t pos_ = -1;  // the position of current_'s threads
  bool spanning_ = false;  // MatchSpan: a match before the span's end counts for nothing
  TThreadList current_;
  TThreadList next_;
  std::vector<std::uint64_t> entered_;  // by state: the generation of the list it was last entered in
  std::uint64_t generations_ = 0;
  std::vector<TThread> pending_;  // the closure's work
  std::vector<TCaptures> captures_;
  std::vector<std::int32_t> free_captures_;
  bool matched_ = false;
  bool loop_error_ = false;  // what was recorded is the path that raises 1014
  std::array<std::int32_t, Slots> match_{};
};

}  // namespace morvane
