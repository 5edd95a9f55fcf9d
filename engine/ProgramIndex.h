// Facts about a compiled program that the matcher looks up by node, found in
// one walk over the program after it is compiled:
//   - the loop nodes (opJumpBack, opLoop, opLoopLazy), each of which gets a
//     mark in the matcher that notices passes consuming nothing;
//   - for each simple repeat, what must stand right after it for the rest of
//     the pattern to have a chance: a literal text, or a set of first bytes.
//     The matcher skips every count of the repeat that ends elsewhere;
//   - for each alternative of a choice, the bytes it can begin with, so that
//     the matcher passes over alternatives that cannot match here;
//   - for each chain of up to 8 alternatives, per byte, which of them can
//     begin with it, so that the matcher finds the ones to try at once;
//   - for each simple repeat of a class, whether its follow is outside the
//     class, which leaves the end of the run as the repeat's only end;
//   - the length of each literal's text, and for a case-insensitive one the
//     case partner of each of its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Program.h"
#include "engine/Scan.h"

namespace morvane {

// What must follow a simple repeat.
struct TFollow {
  enum Kind { Anything, Text, Bytes, Set };
  Kind kind = Anything;
  std::string_view text;     // Text: a literal, inside the program
  int byte_count = 0;        // Bytes: 1 to 3 bytes
  unsigned char bytes[3] = {0, 0, 0};
  std::array<std::uint8_t, 32> set{};  // Set (and Bytes): bit c%8 of byte c/8

  bool Allows(unsigned char c) const { return prog::InSet(set, c); }
};

// One entry per node, found by the node's position; what the entry means
// depends on the node's opcode.
struct TProgramIndex {
  using CharSet = std::array<std::uint8_t, 32>;

  std::vector<std::int32_t> entry;     // by node position; -1 for other bytes
  std::int32_t loop_count = 0;         // loop nodes, numbered 0.. in entry
  std::vector<TFollow> follows;        // simple repeats, by entry
  // A simple repeat's operand as a class of bytes.
  struct TRun {
    scan::TByteClass bytes;  // empty for a back reference
    bool of_class;           // the operand matches one byte of a class
    bool end_only;           // nothing the follow allows is in the class: the
                             // repeat can only go on where its run ends
  };
  std::vector<TRun> runs;              // simple repeats, by entry
  std::vector<CharSet> alternatives;   // opAlt of a chain, by entry (-1: any byte)

  // Chains of up to MostChained alternatives, each with a number k: its opAlt
  // nodes in order at chain_alts[k * MostChained...], and per byte c the ones
  // that can begin with it at chain_bits[k * 256 + c], bit i standing for the
  // i-th. chain_place, by node position: k * MostChained plus the place of an
  // opAlt in its chain; -1 for other nodes and longer chains.
  static constexpr std::int32_t MostChained = 8;
  std::vector<prog::NodeRef> chain_alts;
  std::vector<std::uint8_t> chain_bits;
  std::vector<std::int32_t> chain_place;

  // By program position: inside the text of an opLiteralCI, each byte's case
  // partner (the text itself elsewhere is not copied: zero).
  std::vector<std::uint8_t> partners;

  // opJumpBack, opLoop, opLoopLazy: the number of the node's mark.
  std::int32_t LoopMark(prog::NodeRef node) const { return entry[static_cast<std::size_t>(node)]; }
  // A simple repeat: what must follow it.
  const TFollow& FollowOf(prog::NodeRef node) const { return follows[static_cast<std::size_t>(entry[node])]; }
  // opAlt of a chain: whether its alternative can begin with c.
  bool MayBegin(prog::NodeRef alt, unsigned char c) const {
    std::int32_t i = entry[static_cast<std::size_t>(alt)];
    return i < 0 || prog::InSet(alternatives[static_cast<std::size_t>(i)], c);
  }
  // A literal text of up to 8 bytes, compared as one word: the subject's
  // bytes, read as a word in memory order and or-ed with `fold`, equal
  // `value`. fold has
  // the bit in which a byte and its case partner differ (case-insensitive
  // texts whose partners differ in one bit only; others are left out).
  struct TWord {
    std::uint64_t value;
    std::uint64_t fold;
    std::uint64_t keep;  // the bytes of the text's length
  };
  std::vector<TWord> words;
  std::vector<std::int32_t> word_of;  // by node position: index into words, or -1

  // opLiteralCI: the partners of its text, byte for byte.
  const std::uint8_t* PartnersOf(prog::NodeRef node) const {
    return partners.data() + static_cast<std::size_t>(node) + prog::OperandAt;
  }
  // opLiteral, opLiteralCI: the length of the text.
  std::int32_t TextLength(prog::NodeRef node) const { return entry[static_cast<std::size_t>(node)]; }
};

// The first node from `node` on that is not one of the zero-width nodes that
// always pass on (group marks, comments, a choice of one alternative); a real
// choice is returned as its first opAlt. passed_group, when given, tells
// whether a group mark was passed.
prog::NodeRef SkipZeroWidth(const std::uint8_t* code, prog::NodeRef node, bool* passed_group = nullptr);

// The bytes a one-character operand node matches (never the terminating
// zero); false for a back reference, whose text is no class.
bool OperandClass(const std::uint8_t* code, prog::NodeRef operand,
                  const std::function<unsigned char(unsigned char)>& flip, prog::CharSet& set);

// What must follow a simple repeat whose next node is `next`.
TFollow FollowAfter(const std::uint8_t* code, prog::NodeRef next,
                    const std::function<unsigned char(unsigned char)>& flip);

TProgramIndex IndexProgram(std::span<const std::uint8_t> program,
                           const std::function<unsigned char(unsigned char)>& flip);

}  // namespace morvane
