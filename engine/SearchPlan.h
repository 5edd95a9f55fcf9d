// How a search finds its candidate start positions, derived once per program
// from its first nodes and hints. Every plan only skips positions at which no
// match can begin, so the search finds what trying each position would find.
//
// Plans, from the most to the least specific:
//   Prefix        every match begins with a literal of two or more bytes (case
//                 folded or not): scan for two of its bytes, the first and the
//                 rarest, then compare the rest.
//   RunToLiteral  every match begins with a simple repeat of a class S that a
//                 literal L follows, L's first byte outside S (as in an e-mail
//                 pattern): find L, walk back over the S bytes before it, and
//                 try the one start from which S can reach L.
//   Anchored      the pattern begins with '^' outside multi-line mode (or '\A'):
//                 one attempt at the start.
//   FirstChars    try the positions whose byte is in the first-character set,
//                 found by the fastest scanner for that set (StartChar is this
//                 plan with a set of one byte).
// Before any of them, a subject that lacks the must text (every match holds
// it) is turned away without an attempt.
// With a leading simple repeat that is not in a group, a failed attempt whose
// repeat stopped at the end of its run also proves every start inside that
// run hopeless: the rest of the pattern was already tried at each end they
// could reach (Prefilter.cpp skips them). When what follows the repeat cannot
// belong to its class, the run's end is the only end, and the one start to
// try in a run is the earliest from which the repeat reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/Analysis.h"
#include "engine/Program.h"
#include "engine/Vocabulary.h"

namespace morvane {

struct TSearchPlan {
  enum Kind { FirstChars, Prefix, RunToLiteral, Anchored };
  Kind kind = FirstChars;

  // The must text, empty when the program has none.
  std::string must;

  // Prefix: the literal, and the two bytes (with their case partners) that
  // the scanner looks for: text[0] and text[gap].
  std::string prefix;
  std::string prefix_partners;  // each byte's case partner (itself when not folded)
  // A long prefix without case partners is found whole by FindText, whose
  // search stays linear where comparing at each pair would not.
  bool by_text = false;
  int gap = 0;
  unsigned char first[2] = {0, 0};
  unsigned char rare[2] = {0, 0};
  prog::NodeRef after_prefix = prog::NoNode;  // where an attempt may go on after it
  // The bytes that can stand at each of the first places after the prefix
  // (all bytes where the program is not followed that far): a candidate whose
  // next bytes fall outside is passed over without an attempt.
  static constexpr int AheadPlaces = 4;
  std::array<TCharSet, AheadPlaces> ahead{};

  // A leading simple repeat: its node, bounds and class.
  prog::NodeRef lead = prog::NoNode;
  std::int32_t lead_min = 0;
  std::int32_t lead_max = 0;
  TCharSet lead_set{};
  // What must follow the repeat never belongs to its class: the repeat can
  // only go on at the end of its run, so a start must lie within lead_max of
  // that end.
  bool lead_disjoint = false;

  // RunToLiteral: the literal that follows the leading repeat.
  std::string literal;

  // FirstChars: the set, its shape for the scanner (the terminating zero left
  // out), and whether the terminating zero is in it.
  TCharSet first_chars{};
  TSetShape shape;
  bool zero_starts = false;
};

// The plan for a program, its hints, and the case inversion it was compiled with.
TSearchPlan PlanSearch(std::span<const std::uint8_t> program, const TProgramHints& hints, const TCaseTable& flip);

}  // namespace morvane
