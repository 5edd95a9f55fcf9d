// The program of the linear-time matcher (LinearMatcher.h): the byte program
// (Program.h) unrolled into states, each one place in a node together with
// the backtracker's state at that place that decides what can follow: the
// pass counts of the open counted loops, and how many repetitions a counted
// simple repeat has taken. Two paths that reach the same state at the same
// subject position have the same future, which is what lets the matcher keep
// one thread per state.
//
// A count only matters up to what its node tests: a loop with an open
// maximum counts up to its minimum, one with a maximum up to it. So the
// states of a loop body are its nodes times its counts, and nested loops
// multiply; LinearStateBudget bounds the product.
//
// Which programs it takes (TakesLinearPath):
//   - no back reference: what it matches depends on more than the state;
//   - no literal of the zero character (an empty text, which matches at the
//     subject's end) inside a complex repeat: only it lets a pass of such a
//     repeat consume nothing, and the backtracker then ends the repetition
//     by a rule that depends on where the pass began;
//   - counted loops nested at most ten deep (the backtracker raises 1014
//     past that);
//   - at most LinearStateBudget states.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/Program.h"
#include "engine/Vocabulary.h"

namespace morvane {

// The states one program may unroll into: a fixed floor for short patterns
// with counted repeats ('\w{1,2000}'), and in proportion to the program past
// it, so that a search stays within a fixed multiple of program size times
// subject length.
inline constexpr std::int64_t LinearStateFloor = 4096;
inline constexpr std::int64_t LinearStatesPerByte = 8;
inline std::int64_t LinearStateBudget(std::size_t program_bytes) {
  return std::max<std::int64_t>(LinearStateFloor, LinearStatesPerByte * static_cast<std::int64_t>(program_bytes));
}

// Whether the program can be matched by the linear-time matcher, found in one
// pass over it (no state is built).
bool TakesLinearPath(std::span<const std::uint8_t> program);

struct TLinearState {
  enum Kind : std::uint8_t {
    Byte,    // consumes one byte of sets[set], then next
    Split,   // next first, then other
    Save,    // group slot `slot` takes the position, then next
    Assert,  // a zero-width test `test`, then next
    Match,   // the match ends here
  };
  enum Test : std::uint8_t { InputStart, InputEnd, LineStart, LineEnd, WordEdge, NotWordEdge, NotAtPair };
  Kind kind = Match;
  std::uint8_t slot = 0;  // Save
  Test test = InputStart;  // Assert
  std::int32_t next = -1;
  std::int32_t other = -1;  // Split
  std::int32_t set = -1;    // Byte
};

struct TLinearProgram {
  std::vector<TLinearState> states;
  std::vector<TCharSet> sets;  // byte sets of the Byte states; never the zero byte
  std::int32_t start = 0;      // the state an attempt begins in
  int slots = 2;               // group slots any Save state writes, and group 0's: 0 to slots - 1
};

// The states of a program that TakesLinearPath, with the case inversion and
// line breaks it was compiled with (for case-insensitive texts and '.'
// without s). Nothing when it cannot be unrolled after all.
std::optional<TLinearProgram> UnrollProgram(std::span<const std::uint8_t> program, const TCaseTable& flip,
                                            const TCharSet& line_breaks);

}  // namespace morvane
