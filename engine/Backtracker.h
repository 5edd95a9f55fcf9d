// The backtracker: runs the compiled program (Program.h) at one subject
// position, the matching engine of every pattern (MatchEngine.h). See
// Prefilter.h for the choice of positions and Strategy.h for when it searches.
//
// It is a backtracking interpreter that keeps its choice points on a heap
// stack of small frames instead of the C++ call stack, so a long subject costs
// memory (bounded by BacktrackMemoryLimit, error 1016) but never stack. Every
// change of matcher state (group slots, loop depth and counters, pass marks)
// pushes an undo frame; failing pops frames, undoing changes until it reaches
// a choice point that still has an option. So a failed path leaves the state
// exactly as it found it, and the first path that reaches opEnd is the match,
// in the order of preference: alternatives in pattern order, greedy repeats
// longest first, lazy ones shortest first.
//
// Two guards: MatchLimit bounds the node visits of one attempt (error 1017),
// and a pass of a complex repeat that consumes nothing ends the repetition
// (see Backtracker.cpp, "Passes that consume nothing").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Anchors.h"
#include "engine/MatchEngine.h"
#include "engine/Prefilter.h"
#include "engine/Program.h"
#include "engine/ProgramIndex.h"
#include "engine/SearchMeter.h"
#include "engine/Vocabulary.h"

namespace morvane {

// What the backtracker is given for one search.
struct TBacktrackInput {
  std::span<const std::uint8_t> program;
  const TProgramIndex* index = nullptr;
  std::uint64_t program_number = 0;  // another number for every program, so that memos know it
  TSubject subject;
  const TCharSet* line_breaks = nullptr;  // for '.' without s and the line anchors
  const TCharSet* word_chars = nullptr;   // for the word edges
  TPairedSeparator paired;
  const TCaseTable* flip = nullptr;
  std::int64_t match_limit = 0;  // node visits per attempt; 0: no limit (error 1017)
  std::size_t memory_limit = 0;  // bytes of frames (error 1016)
  // Above 0: the node visits of the whole search, instead of match_limit,
  // bytes scanned at a visit counting one per ScanPerVisit. Passing it, or
  // memory_limit, makes the attempt give up (TAttempt::GaveUp) instead of
  // raising an error.
  std::int64_t search_budget = 0;
  // With a search budget: the node visits one attempt may make (bytes
  // scanned not counted), 0 for no such bound; passing it gives up too.
  std::int64_t attempt_budget = 0;
  // The whole search's steps (SearchMeter.h): every node visit, and the
  // bytes scanned, whatever the two bounds above count; nullptr: none.
  TSearchMeter* meter = nullptr;
  TRaise raise;
};

class TBacktracker {
 public:
  // Bytes that a run or scan of a simple repeat may cover for one node visit
  // of the budget.
  static constexpr std::int64_t ScanPerVisit = TSearchMeter::BytesPerStep;

  // One backtracker serves search after search, keeping its stack and the
  // memos that stay valid while the subject and the program do. The input
  // is read where it lies: it must not change until the search ends.
  void Bind(const TBacktrackInput& input, TGroupSlots groups);

  // The search: an attempt at each candidate in turn, until one matches or,
  // with a search budget, the budget is spent (GaveUp).
  TAttempt Search(TCandidateWalk& candidates);

  // One attempt at subject position `start`, with the groups written when
  // it matches (group 0 from start to the match's end). It may be given as
  // already past its first nodes: it goes on at `node` with the subject at
  // `pos`, for nodes that need no state of the skipped ones;
  // TryAt(start, FirstNode, start) is the whole attempt.
  TAttempt TryAt(std::int32_t start, prog::NodeRef node, std::int32_t pos);

  // With a search budget: the node visits that the search since Bind has
  // spent of it.
  std::int64_t BudgetSpent() const { return own_used_; }

 private:
  // A stack entry. node >= 1: a choice point at that node, with a and b as
  // that node kind keeps them. node < 0: an undo entry, ~node = kind and slot,
  // a = the value to put back.
  struct Frame {
    std::int32_t node;
    std::int32_t a;
    std::int32_t b;
  };

  // The frames, in chunks so that growth never copies them. Pushing compares
  // one pointer: limit_ is the end of the chunk, or earlier where the bound
  // on all frames falls inside it.
  class TFrameStack {
   public:
    // Raises 1016 through `owner` when the stack would pass its bound.
    void Push(const Frame& frame, TBacktracker& owner) {
      if (top_ == limit_) Grow(owner);
      *top_++ = frame;
    }
    bool Empty() const { return top_ == begin_ && chunk_ == 0; }
    Frame& Top();  // only when not Empty
    void Pop() { --top_; }
    void Clear(std::size_t bound);  // empties the stack; at most `bound` frames from now on

   private:
    void Grow(TBacktracker& owner);
    void Enter(std::size_t chunk);  // makes `chunk` the one that holds top_, at its start

    static constexpr std::size_t ChunkFrames = 4096;  // 48 KiB a chunk
    std::vector<std::unique_ptr<Frame[]>> chunks_;
    std::size_t chunk_ = 0;  // the chunk that holds top_
    std::size_t bound_ = 0;
    Frame* begin_ = nullptr;
    Frame* top_ = nullptr;
    Frame* end_ = nullptr;
    Frame* limit_ = nullptr;
  };

  // Returned by the steps below when the current path fails.
  static constexpr prog::NodeRef Fail = -3;

  enum UndoKind : std::int32_t { UndoGroup, UndoDepth, UndoCount, UndoMark };

  bool Run(prog::NodeRef node);
  prog::NodeRef Backtrack();
  prog::NodeRef Resume(Frame& frame);
  [[noreturn]] void Raise(std::int32_t code);
  void OutOfFrames();
  // Counts a scan of `bytes` against the budget and the meter (never
  // against match_limit, which counts node visits only).
  void Charge(std::int64_t bytes) {
    std::int64_t steps = bytes / ScanPerVisit;
    steps_left_ -= steps;
    if (!budgeted_) own_used_ -= steps;
    attempt_end_ += steps;
  }
  // The visits are counted down in runs (steps_left_), each as long as both
  // the own bound (match_limit or the budget) and the meter allow; at the
  // end of a run both are settled.
  // RunOut: false when the attempt is to stop (its budget is spent).
  void StartRun();
  void EndRun();
  [[gnu::noinline]] bool RunOut();

  // Test nodes: whether the node at `n` matches at pos_, moving pos_ past it.
  [[gnu::always_inline]] inline bool Test(const std::uint8_t* n);
  // partners: the case partners of the text's bytes, nullptr when case counts.
  bool MatchLiteral(const std::uint8_t* text, const std::uint8_t* partners, std::int32_t length);
  bool MatchWord(const TProgramIndex::TWord& word, std::int32_t length);
  bool GroupSet(int group) const;
  std::int32_t GroupLength(int group) const;
  prog::NodeRef EnterAlternatives(prog::NodeRef alt);
  [[gnu::noinline]] prog::NodeRef EnterLongChain(prog::NodeRef alt);
  bool MatchBackRef(int group, bool ignore_case);

  // Simple repeats (opStar .. opCountLazy).
  prog::NodeRef Repeat(prog::NodeRef node);
  prog::NodeRef NextRepeatCount(prog::NodeRef node, std::int32_t lo, std::int32_t hi, bool greedy);
  std::int32_t CountRun(prog::NodeRef node, prog::NodeRef operand, std::int32_t max);
  [[gnu::noinline]] std::int32_t CountBackRefs(prog::NodeRef operand, std::int32_t max);
  std::int32_t RepeatUnit(prog::NodeRef operand) const;
  bool TextAt(std::int32_t at, std::string_view text) const;
  bool Allows(const TFollow& follow, std::int32_t at) const;
  std::int32_t AllowedEnd(prog::NodeRef node, const TFollow& follow, std::int32_t lo, std::int32_t hi, bool greedy);
  std::int32_t FirstAllowed(const TFollow& follow, std::int32_t lo, std::int32_t hi) const;
  std::int32_t LastAllowed(const TFollow& follow, std::int32_t lo, std::int32_t hi) const;

  // Complex repeats.
  prog::NodeRef LoopEntry(prog::NodeRef node);
  prog::NodeRef Loop(prog::NodeRef node);
  prog::NodeRef LoopPass(prog::NodeRef node);
  prog::NodeRef LoopLeave(prog::NodeRef node);
  prog::NodeRef JumpBack(prog::NodeRef node);

  void Set(UndoKind kind, std::int32_t slot, std::int32_t& field, std::int32_t value);
  std::int32_t MarkOf(prog::NodeRef node);
  prog::NodeRef Next(prog::NodeRef node) const { return prog::NextNode(code_, node); }

  const TBacktrackInput* input_ = nullptr;
  std::int32_t* groups_ = nullptr;  // 2 * GroupCount slots
  const std::uint8_t* code_ = nullptr;
  const unsigned char* subject_ = nullptr;
  std::int32_t end_ = 0;  // index of the terminating zero
  std::int32_t pos_ = 0;
  std::int32_t depth_ = 0;
  std::int32_t counts_[prog::MaxLoopDepth + 1] = {};
  const TProgramIndex* index_ = nullptr;
  TAnchorContext anchors_{};
  std::vector<std::int32_t> marks_;
  // The last scan of each simple repeat: in [lo, hi], `found` is the end its
  // follow allows (-1: none).
  struct TScanMemo {
    std::int32_t lo = -1;
    std::int32_t hi = -1;
    std::int32_t found = -1;
  };
  std::vector<TScanMemo> memos_;
  // The last run of each class repeat: every byte in [from, end) belongs to
  // the class, the byte at end does not (or end is the subject's end).
  struct TRunMemo {
    std::int32_t from = -1;
    std::int32_t end = -2;
  };
  std::vector<TRunMemo> runs_;
  // The subject and index the memos are about: searches of the same subject
  // with the same program keep them.
  std::uint64_t memo_input_ = 0;
  std::uint64_t memo_index_ = 0;
  bool budgeted_ = false;
  bool gave_up_ = false;         // the budget is spent: the attempt unwinds
  std::int64_t steps_left_ = 0;  // node visits left in the current run
  std::int64_t run_ = 0;         // the current run's length
  std::int64_t own_limit_ = 0;   // node visits of this attempt (with a budget: this search)
  std::int64_t own_used_ = 0;    // of them, spent before the current run
  std::int64_t attempt_end_ = 0; // own_used_ past which this attempt gives up (attempt_budget)
  TSearchMeter* meter_ = nullptr;
  TSearchMeter unmetered_;       // the meter when the input gives none
  std::size_t max_frames_ = 0;
  TFrameStack stack_;
};

}  // namespace morvane
