// What a compiled program (Program.h) says about the places where it can
// match, read from its nodes: the analyses that the compiler's hints, the
// search plan (SearchPlan.h) and the backtracker's tables (ProgramIndex.h)
// are built from, each written once here.
//
// Every answer over-approximates where it must: a set of bytes "a node can
// begin with" may hold bytes with which it never matches, never the reverse.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/Program.h"
#include "engine/Vocabulary.h"

namespace morvane {

// The first node from `node` on that is not one of the zero-width nodes that
// always pass on (group marks, comments, a choice of one alternative); a real
// choice is returned as its first opAlt. passed_group, when given, tells
// whether a group mark was passed.
prog::NodeRef SkipZeroWidth(const std::uint8_t* code, prog::NodeRef node, bool* passed_group = nullptr);

// Adds to `set` the bytes with which the node `node`, one that consumes,
// can begin: the first byte of a literal's text (and its case partner), the
// members of a set, every byte for '.'. The zero byte is added where the
// node's own bytes hold it (a negated set, an empty text); the search counts
// the subject's end that way. False, adding nothing, for a node that does
// not consume a byte of its own (anchors, choices, repeats, back references).
bool AddFirstBytes(const std::uint8_t* code, prog::NodeRef node, const TCaseTable& flip, TCharSet& set);

// Whether the bytes a consuming node begins with are few enough to be worth
// testing before trying it: a non-empty text or a set of listed members, not
// a negation or '.'.
bool NarrowBeginning(const std::uint8_t* code, prog::NodeRef node);

// The bytes a simple operand node (Program.h) matches, never the terminating
// zero; nothing for a back reference, whose text is no class.
std::optional<TCharSet> OperandClass(const std::uint8_t* code, prog::NodeRef operand, const TCaseTable& flip);

// What must stand right after a simple repeat for the rest of the pattern to
// have a chance, found from the repeat's next node.
struct TFollow {
  enum Kind { Anything, Text, Bytes, Set };
  Kind kind = Anything;
  std::string_view text;  // Text: a literal, inside the program
  int byte_count = 0;     // Bytes: 1 to 3 bytes
  unsigned char bytes[3] = {0, 0, 0};
  TCharSet set{};  // Text: its first byte; Bytes and Set: every byte allowed

  bool Allows(unsigned char c) const { return InSet(set, c); }
  // Whether no byte that it allows belongs to `cls`.
  bool Outside(const TCharSet& cls) const;
};
TFollow FollowAfter(const std::uint8_t* code, prog::NodeRef next, const TCaseTable& flip);

// The shape of a set of bytes, for the scanner that finds them fastest: up
// to three listed bytes, one range, or the set itself. Bytes below `from`
// are left out (the search scans for the terminating zero apart).
struct TSetShape {
  enum Kind { Bytes, Range, Set };
  Kind kind = Set;
  int count = 0;                       // members counted
  unsigned char bytes[3] = {0, 0, 0};  // Bytes: the first `count`
  unsigned char lo = 0, hi = 0;        // Range
};
TSetShape ShapeOf(const TCharSet& set, int from);

// The first-character set of a program: the bytes with which a match can
// begin, the zero byte standing for the subject's end. input_end and line_end
// are the bytes at which '$' compiled as opInputEnd and as opLineEnd can
// match. Nothing when the program holds a byte that is no opcode or a node
// that does not fit.
std::optional<TCharSet> FirstCharsOf(std::span<const std::uint8_t> program, const TCaseTable& flip,
                                     std::string_view input_end, std::string_view line_end);

// The search hints of a program (see TPattern::StartChar and the others).
struct TProgramHints {
  unsigned char start_char = 0;
  bool anchored = false;
  std::int32_t must_text = -1;  // where the text lies in the program; -1: none
  std::int32_t must_length = 0;
  TCharSet first_chars{};
};
// star_start: the pattern's first piece begins with a repeat, the only case
// in which a must text is looked for.
TProgramHints DeriveHints(std::span<const std::uint8_t> program, bool star_start, const TCharSet& first_chars);

}  // namespace morvane
