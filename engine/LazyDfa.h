// The lazy DFA: finds where the leftmost match begins and ends in time
// proportional to the bytes it reads, building its states from the states
// of the linear matchers (LinearProgram.h) as the subject asks for them, as
// RE2's DFA and regex-automata's hybrid DFA do. The groups are then found by
// another matcher over that span only (TLinearMatcher::MatchSpan, or the
// backtracker).
//
// A DFA state is the list of linear-program states that are alive at a
// position, before their closure, in the backtracker's order of preference,
// with a few bits about the bytes just read (for '^', '$' and '\b' in
// multi-line mode and with the paired separator, and the word edges: the
// look-behind of RE2's flags; the byte ahead is the transition's own). Its
// transition on a byte takes the closure in that order, and a path that
// reaches the end of the program there stops every path after it, as in
// the linear matcher: so one forward pass finds where the leftmost-first
// match ends, its alternatives and repeats preferred exactly as the
// backtracker prefers them. The backward pass runs the reversed program
// (ReverseProgram.h) from that end towards the start of the search, no
// further than where the forward pass last had nothing alive, and keeps the
// farthest place where it matched: the leftmost start, which is the match's
// start. Where nothing is alive forward, the candidates (TDfaCandidates)
// say where the next match can begin, and the pass jumps there.
//
// Its steps go to the search's meter (SearchMeter.h): one for each byte
// read and each linear-program state a new transition looks at (the
// candidates spend their own); so the step limit and the cancel flag hold
// on it as on the other matchers, the flag read every few thousand bytes.
//
// States are kept in a cache of DfaCacheBytes per direction. When it is
// full it is cleared and rebuilt from the state in hand; when that happens
// too often for the bytes read (MinClearsToGiveUp clears, then fewer than
// MinBytesPerState bytes a state made since the last), the search gives up
// and says so by its answer, so that the caller searches with the linear
// matcher instead.
//
// What it takes (Takes): every pattern the linear matcher takes, except
//   - counted loops nested more than ten deep (the backtracker's 1014);
//   - in multi-line mode, '$' when the paired separator's head is no line
//     break, or '^' when its tail is none: a line end before the pair then
//     depends on the byte after next, which the forward pass has not read
//     (and '^' after the pair, read backward, likewise).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/LinearProgram.h"
#include "engine/MatchEngine.h"
#include "engine/Pattern.h"
#include "engine/SearchMeter.h"

namespace morvane {

// Memory of the states of one direction, the linear-program states they are
// made of included: RE2 gives both directions of a pattern 2/3 of 8 MiB, and
// the pages' own patterns use a few KiB.
inline constexpr std::size_t DfaCacheBytes = std::size_t{2} << 20;
// A search gives up once the cache was cleared this often in it and the
// bytes read since the previous clear are fewer than MinBytesPerState for
// each state made: building states then costs more than the linear matcher.
inline constexpr int MinClearsToGiveUp = 3;
inline constexpr std::int64_t MinBytesPerState = 10;

// What the DFA is made from: a program the linear path takes and the
// settings it was compiled and is searched with.
struct TDfaSettings {
  std::span<const std::uint8_t> program;
  const TCaseTable* flip = nullptr;
  const TCharSet* line_breaks = nullptr;
  const TCharSet* word_chars = nullptr;
  TPairedSeparator paired;
};

// Where a match can begin, asked when no path is alive: the first candidate
// position at or after `from` (the subject's end counts), or -1 for none.
// Every position it passes over must be one where no match begins. It spends
// its own steps on the search's meter.
struct TDfaCandidates {
  std::int32_t (*next)(void* context, std::int32_t from) = nullptr;
  void* context = nullptr;
};

struct TDfaInput {
  TDfaSettings settings;
  std::uint64_t program_number = 0;  // another number for every program, so that the caches know it
  TSubject subject;
  bool anchored = false;             // a match can only begin where the search does
  TDfaCandidates candidates;         // optional
  TSearchMeter* meter = nullptr;     // nullptr: no bound
};

struct TDfaAnswer {
  enum Kind {
    NoMatch,
    Match,   // [start, end) is the match the search would find
    GaveUp,  // the cache thrashed: ask the linear matcher
  };
  Kind kind = NoMatch;
  std::int32_t start = -1;
  std::int32_t end = -1;
};

class TDfaDirection;

class TLazyDfa {
 public:
  TLazyDfa();
  ~TLazyDfa();

  // Whether the DFA answers for this program with these settings (see above).
  static bool Takes(const TDfaSettings& settings);

  // For a program that it Takes; the caches stay while the program does.
  void Bind(const TDfaInput& input);

  // The match that a search from subject position `from` finds: its bounds,
  // no groups.
  TDfaAnswer Find(std::int32_t from);

 private:
  TDfaInput input_;
  std::uint64_t program_number_ = 0;
  std::vector<std::uint8_t> reversed_;
  std::unique_ptr<TDfaDirection> forward_;
  std::unique_ptr<TDfaDirection> backward_;
};

}  // namespace morvane
