// The linear-time matcher: the matching engine (MatchEngine.h) of the
// Linear search path and of Automatic once the backtracker's budget is spent.
// It runs the unrolled states of LinearProgram.h as threads that step
// through the subject together, one byte at a time, in the order of the
// backtracker's preference (RE2's and Rust's "Pike VM" with priorities):
//   - the threads of one position are kept in priority order; a thread
//     enters a state only if no thread before it has entered it at this
//     position, since the two would have the same future and the backtracker
//     would have tried the earlier one first;
//   - a thread that reaches the end of the program records its match and
//     stops every thread after it; those before it go on, and a match that
//     one of them finds later replaces it;
//   - threads of an earlier start come before those of a later one, and once
//     a match is recorded no later start is taken: the leftmost start wins.
// Every start position that the search offers joins the threads, so one
// search costs at most (states × subject bytes) steps however many starts it
// tries, and memory in proportion to the states. MatchLimit and
// BacktrackMemoryLimit do not apply.
//
// The search calls TryAt with rising starts. TryAt steps the threads up to
// its start and adds the start's thread; it returns true only when the
// match is settled by then. Finish steps the rest of the way.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/Anchors.h"
#include "engine/LinearProgram.h"
#include "engine/MatchEngine.h"
#include "engine/Program.h"
#include "engine/SearchMeter.h"

namespace morvane {

struct TLinearInput {
  const TLinearProgram* program = nullptr;
  TSubject subject;
  const TCharSet* line_breaks = nullptr;
  const TCharSet* word_chars = nullptr;
  TPairedSeparator paired;
  TSearchMeter* meter = nullptr;  // spent a step for each state a thread enters or leaves; nullptr: none
};

class TLinearMatcher {
 public:
  void Bind(const TLinearInput& input, TGroupSlots groups);

  // The attempt at `start` joins the threads (node and pos are not used: a
  // thread always begins at the program's start).
  bool TryAt(std::int32_t start, prog::NodeRef node, std::int32_t pos);
  // After the last attempt: whether the search matched, its groups written.
  bool Finish();

 private:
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
  // The threads at one position, in priority order: those in Byte and Match states.
  struct TThreadList {
    std::vector<TThread> threads;
    std::uint64_t generation = 0;  // states entered into this list are marked with it
  };

  void Step();
  void Add(TThreadList& list, std::int32_t state, std::int32_t pos, std::int32_t captures);
  bool Holds(TLinearState::Test test, std::int32_t pos) const;
  std::int32_t NewCaptures();
  std::int32_t Writable(std::int32_t captures);
  void Release(std::int32_t captures);
  void ReleaseAll(TThreadList& list, std::size_t from);
  bool Settle();

  const TLinearProgram* program_ = nullptr;
  const unsigned char* subject_ = nullptr;
  std::int32_t size_ = 0;
  TAnchorContext anchors_{};
  std::int32_t* groups_ = nullptr;
  TSearchMeter* meter_ = nullptr;
  TSearchMeter unmetered_;  // the meter when the input gives none
  std::int64_t steps_ = 0;  // entered since the last Step spent them

  std::int32_t pos_ = -1;  // the position of current_'s threads
  TThreadList current_;
  TThreadList next_;
  std::vector<std::uint64_t> entered_;  // by state: the generation of the list it was last entered in
  std::uint64_t generations_ = 0;
  std::vector<TThread> pending_;  // the closure's work
  std::vector<TCaptures> captures_;
  std::vector<std::int32_t> free_captures_;
  bool matched_ = false;
  std::array<std::int32_t, Slots> match_{};
};

}  // namespace morvane
