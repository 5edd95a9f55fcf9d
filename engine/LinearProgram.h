// The program of the linear-time matchers (LinearMatcher.h, LazyDfa.h): the
// byte program (Program.h) read as states, each one place in a node together
// with what the backtracker's state there decides about the future:
//   - the pass counts of the open counted loops, outermost first;
//   - how many repetitions a counted simple repeat has taken;
//   - which passes of a complex repeat began at the current position, for
//     the repeats whose body can consume nothing (a literal of the zero
//     character, an empty text that matches at the subject's end): the
//     backtracker ends the repetition after such an empty pass
//     (Backtracker.cpp, "Passes that consume nothing"), and a pass that began
//     here is the one it sees as empty. Consuming a byte forgets them all.
// Two paths that reach the same state at the same subject position have the
// same future, which is what lets a matcher keep one thread per state.
//
// A count only matters up to what its node tests: a loop with an open
// maximum counts up to its minimum, one with a maximum up to it. So the
// states of a loop body are its nodes times its counts, and nested loops
// multiply. They are not built ahead: a state is made when a matcher first
// follows a transition to it, and its transitions are found when first
// followed, so a search costs the states it reaches, never the whole
// product. Each matcher keeps its own table and clears it when it grows past
// the matcher's bound; the keys of the states it still needs let it find
// them again.
//
// Every program without a back reference is taken (TakesLinearPath). Counted
// loops nested past ten deep keep their meaning: the state of an eleventh
// loop entry is LoopError, where the backtracker raises 1014.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/MatchEngine.h"
#include "engine/Program.h"
#include "engine/Vocabulary.h"

namespace morvane {

// Whether the linear matchers take the program: it holds no back reference,
// whose text depends on more than the state.
bool TakesLinearPath(std::span<const std::uint8_t> program);

// Which way the states consume the subject. A program read backward is one
// whose every match is the reverse of a match of the program it was made
// from (ReverseProgram.h), searched for the set of its matches, not the
// first by preference: the order of a '.' and its pair test differs, and
// passes that consume nothing are not marked. The empty-pass rule ends a
// repetition after such a pass, which can only come at the subject's end,
// where every further pass would be empty as well: forward it changes which
// path is first, never where a path can end; backward, where the empty pass
// comes first, it would cut the paths whose other passes follow it.
enum class TDirection : std::uint8_t { Forward, Backward };

// What the states are made from: a program that TakesLinearPath, with the
// case inversion and line breaks it was compiled with (for case-insensitive
// texts and '.' without s) and the paired separator that '.' must not split.
struct TLinearSource {
  std::span<const std::uint8_t> program;
  const TCaseTable* flip = nullptr;
  const TCharSet* line_breaks = nullptr;
  TPairedSeparator paired;
  TDirection direction = TDirection::Forward;
};

struct TLinearState {
  enum Kind : std::uint8_t {
    Byte,       // consumes one byte of sets[set], then next
    Split,      // next first, then other
    Save,       // group slot `slot` takes the position, then next
    Assert,     // a zero-width test `test`, then next
    Match,      // the match ends here
    Fail,       // no path goes on from here
    LoopError,  // an eleventh counted loop opens here: the backtracker raises 1014
  };
  enum Test : std::uint8_t {
    InputStart,
    InputEnd,
    LineStart,
    LineEnd,
    WordEdge,
    NotWordEdge,
    NotAtPair,   // no paired separator begins here
    NoTailHere,  // the byte here (the terminating zero at the end) is not the pair's tail
  };
  Kind kind = Fail;
  std::uint8_t slot = 0;        // Save
  Test test = InputStart;       // Assert
  std::int32_t set = -1;        // Byte
  std::int32_t next = -1;       // -1 until first followed
  std::int32_t other = -1;      // Split
};

// The states of one program, made on demand. Not shared: each matcher owns one.
class TLinearProgram {
 public:
  explicit TLinearProgram(const TLinearSource& source);

  // The state an attempt begins in.
  std::int32_t Start();
  // The state with number id; its reference holds until the next state is made.
  const TLinearState& State(std::int32_t id) const { return states_[static_cast<std::size_t>(id)]; }
  // Where state id goes on (Byte, Split, Save, Assert), made when first asked.
  std::int32_t Next(std::int32_t id) {
    std::int32_t to = states_[static_cast<std::size_t>(id)].next;
    return to >= 0 ? to : Follow(id, 0);
  }
  // The second way of a Split.
  std::int32_t Other(std::int32_t id) {
    std::int32_t to = states_[static_cast<std::size_t>(id)].other;
    return to >= 0 ? to : Follow(id, 1);
  }
  // The bytes a Byte state consumes; never the zero byte.
  const TCharSet& Set(std::int32_t set) const { return sets_[static_cast<std::size_t>(set)]; }
  // Group slots any Save state writes, and group 0's: 0 to Slots() - 1.
  int Slots() const { return slots_; }
  // Whether an eleventh counted loop can open (a LoopError state exists).
  bool LoopsTooDeep() const { return too_deep_; }

  // States made since the last Clear, and the memory they hold.
  std::size_t Size() const { return states_.size(); }
  std::size_t Bytes() const;

  // Clearing keeps no state; a matcher that still needs some keeps their
  // keys first (AppendKey, one after another in one buffer) and finds them
  // again after (Find, with each key's span of that buffer).
  void AppendKey(std::int32_t id, std::vector<std::int32_t>& keys) const;
  void Clear();
  std::int32_t Find(std::span<const std::int32_t> key);

 private:
  // A key: node, place, the number of open loops, their counts, then the
  // numbers of the marked passes in rising order (see the file comment).
  // place is the byte of a text, the step of a repeat or of a '.'.
  using TKey = std::vector<std::int32_t>;
  static constexpr std::size_t NodeAt = 0, PlaceAt = 1, DepthAt = 2, CountsAt = 3;

  // A state as the key makes it: its kind and fields, and the keys its one
  // or two ways lead to; a jump passes on to its way without a state.
  struct TDraft {
    TLinearState state;
    bool jump = false;
    int ways = 0;
  };

  void Classify(const std::int32_t* key, std::size_t size);
  void ClassifyLoop(const std::int32_t* key, std::size_t size);
  void ClassifyJumpBack(const std::int32_t* key, std::size_t size);
  void ClassifyRepeat(const std::int32_t* key, std::size_t size);
  void ClassifyLiteral(const std::int32_t* key, std::size_t size);
  void ClassifyAnyNotBreak(const std::int32_t* key, std::size_t size);
  TKey& Way(const std::int32_t* key, std::size_t size, prog::NodeRef node, std::int32_t place = 0);
  TKey& Consumed(const std::int32_t* key, std::size_t size, prog::NodeRef node, std::int32_t place = 0);
  void Byte(const TCharSet& set);
  void Assert(TLinearState::Test test);
  void Jump() { draft_.jump = true; }
  void SplitWays(bool first_is_second);

  std::int32_t Follow(std::int32_t id, int way);
  std::int32_t Resolve(TKey key);
  std::int32_t Intern(std::span<const std::int32_t> key);
  std::int32_t SetId(const TCharSet& set);
  std::int32_t MarkOf(prog::NodeRef node) const;

  const std::uint8_t* code_;
  std::size_t size_;
  const TCaseTable& flip_;
  const TCharSet& line_breaks_;
  TPairedSeparator paired_;
  TDirection direction_;
  int slots_ = 2;
  bool too_deep_ = false;
  // The passes that can consume nothing, by their closing node (the loop
  // node or opJumpBack), numbered for the keys' marks.
  std::vector<prog::NodeRef> zero_width_ends_;

  std::vector<TLinearState> states_;
  std::vector<std::int32_t> key_at_;  // by state: where its key begins in keys_; one more at the end
  std::vector<std::int32_t> keys_;
  std::vector<std::int32_t> slots_table_;  // open addressing over the keys: state numbers, -1 free
  std::vector<TCharSet> sets_;
  std::unordered_map<std::string, std::int32_t> set_index_;  // each set's bytes, and its number

  TDraft draft_;
  TKey ways_[2];
};

}  // namespace morvane
