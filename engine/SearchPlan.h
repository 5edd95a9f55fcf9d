// How a search finds its candidate start positions, derived once per program
// from its first nodes and hints. Every plan only skips positions at which no
// match can begin, so the search finds what trying each position would find.
//
// Plans, from the most to the least specific:
//   Prefix      every match begins with a literal of two or more bytes (case
//               folded or not): its places are found by the fingerprint,
//               then the rest is compared.
//   RunBefore   every match begins with a simple repeat of a class S that
//               an anchor follows whose bytes lie outside S: a literal (as
//               in an e-mail pattern, '@') or a set (as in a phone number
//               pattern, '[-. ]'). Find the anchor, walk back over the S
//               bytes before it, and try the one start from which S can reach
//               it.
//   Anchored    the pattern begins with '^' outside multi-line mode (or '\A'):
//               one attempt at the start.
//   FirstChars  try the positions whose byte is in the first-character set
//               (and whose next bytes fit what can follow).
// Before any of them, a subject that lacks the must text (every match holds
// it) is turned away without an attempt.
//
// The fingerprint (Fingerprint.h) of each plan is chosen here, once: of the
// places the plan knows the bytes of (the literal's, the class before the
// anchor, what can stand after them), the rarest by ByteFrequency.
//
// With a leading simple repeat that is not in a group, a failed attempt whose
// repeat stopped at the end of its run also proves every start inside that
// run hopeless: the rest of the pattern was already tried at each end they
// could reach (Prefilter.cpp skips them).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "engine/Analysis.h"
#include "engine/Fingerprint.h"
#include "engine/Program.h"
#include "engine/Vocabulary.h"

namespace morvane {

struct TSearchPlan {
  enum Kind { FirstChars, Prefix, RunBefore, Anchored };
  Kind kind = FirstChars;

  // The must text, empty when the program has none.
  std::string must;

  // What the scanner looks for: a candidate's anchor (its start, or for
  // RunBefore the anchor after the run) is the position found plus
  // anchor_at, which is below 0 when the fingerprint's first place lies
  // after the anchor. Empty: every position is one (FirstChars of every
  // byte).
  scan::TFingerprint fingerprint;
  std::int32_t anchor_at = 0;
  // What the listing checks at each position it finds (the prefix compared,
  // what can follow it): the candidates it lists need no test again.
  scan::TCheck check;

  // Prefix: the literal.
  std::string prefix;
  std::string prefix_partners;  // each byte's case partner (itself when not folded)
  // A long prefix without case partners is found whole by FindText, whose
  // search stays linear where comparing at each candidate would not.
  bool by_text = false;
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

  // RunBefore: the anchor, a literal (literal not empty) or else a set.
  std::string literal;
  TCharSet anchor_set{};

  // FirstChars: the set, and whether the terminating zero is in it.
  TCharSet first_chars{};
  bool zero_starts = false;
};

// The plan for a program, its hints, and the case inversion it was compiled with.
TSearchPlan PlanSearch(std::span<const std::uint8_t> program, const TProgramHints& hints, const TCaseTable& flip);

}  // namespace morvane
