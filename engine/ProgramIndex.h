// The backtracker's tables of a compiled program, looked up by node, built in
// one walk over the program when it is compiled (from the analyses of
// Analysis.h):
//   - each node that ends a pass of a complex repeat (opJumpBack, opLoop,
//     opLoopLazy) has a number, that of its mark in the backtracker, which
//     notices passes consuming nothing;
//   - each simple repeat has a number, what must stand right after it for
//     the rest of the pattern to have a chance (a literal text or a set of
//     first bytes: the backtracker skips every count of the repeat that ends
//     elsewhere), and its operand as a class of bytes, with whether the
//     follow lies outside the class, which leaves the end of the run as the
//     repeat's only end;
//   - each alternative of a choice has the bytes it can begin with, so that
//     the backtracker passes over alternatives that cannot match here, and
//     each chain of up to 8 alternatives has, per byte, which of them can
//     begin with it, so that the ones to try are found at once;
//   - each literal has the length of its text, for a case-insensitive one the
//     case partner of each of its bytes, and for a text of up to 8 bytes the
//     word that compares it at once.
// What a node has depends on its opcode; each accessor names the opcodes it
// serves and checks them in debug builds.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Analysis.h"
#include "engine/Program.h"
#include "engine/Scan.h"
#include "engine/Vocabulary.h"

namespace morvane {

class TProgramIndex {
 public:
  TProgramIndex(std::span<const std::uint8_t> program, const TCaseTable& flip);

  // opJumpBack, opLoop, opLoopLazy: the number of the node's mark, 0 to PassEnds() - 1.
  std::int32_t PassEndNumber(prog::NodeRef node) const {
    assert(prog::IsPassEnd(code_[node]));
    return entry_[static_cast<std::size_t>(node)];
  }
  std::int32_t PassEnds() const { return pass_ends_; }

  // Simple repeats: the number, 0 to Repeats() - 1, what must follow, the run.
  struct TRun {
    scan::TByteClass bytes;  // empty for a back reference
    bool of_class;           // the operand matches one byte of a class
    bool end_only;           // nothing the follow allows is in the class: the
                             // repeat can only go on where its run ends
  };
  std::int32_t RepeatNumber(prog::NodeRef node) const {
    assert(prog::IsSimpleRepeat(code_[node]));
    return entry_[static_cast<std::size_t>(node)];
  }
  std::int32_t Repeats() const { return static_cast<std::int32_t>(follows_.size()); }
  const TFollow& FollowOf(prog::NodeRef node) const { return follows_[static_cast<std::size_t>(RepeatNumber(node))]; }
  const TRun& RunOf(prog::NodeRef node) const { return runs_[static_cast<std::size_t>(RepeatNumber(node))]; }

  // opLiteral, opLiteralCI: the length of the text, the case partners of its
  // bytes (opLiteralCI), and the word of a text of 1 to 8 bytes: the subject's
  // bytes, read as a word in memory order and or-ed with `fold`, equal
  // `value`; `fold` has the bit in which a byte and its case partner differ
  // (case-insensitive texts whose partners differ in more than one bit have
  // no word).
  struct TWord {
    std::uint64_t value;
    std::uint64_t fold;
    std::uint64_t keep;  // the bytes of the text's length
  };
  std::int32_t TextLength(prog::NodeRef node) const {
    assert(code_[node] == prog::opLiteral || code_[node] == prog::opLiteralCI);
    return entry_[static_cast<std::size_t>(node)];
  }
  const std::uint8_t* PartnersOf(prog::NodeRef node) const {
    assert(code_[node] == prog::opLiteralCI);
    return partners_.data() + static_cast<std::size_t>(node) + prog::OperandAt;
  }
  const TWord* WordOf(prog::NodeRef node) const {
    assert(code_[node] == prog::opLiteral || code_[node] == prog::opLiteralCI);
    std::int32_t word = word_of_[static_cast<std::size_t>(node)];
    return word < 0 ? nullptr : &words_[static_cast<std::size_t>(word)];
  }

  // opAlt: whether its alternative can begin with c.
  bool MayBegin(prog::NodeRef alt, unsigned char c) const {
    assert(code_[alt] == prog::opAlt);
    std::int32_t i = entry_[static_cast<std::size_t>(alt)];
    return i < 0 || InSet(alternatives_[static_cast<std::size_t>(i)], c);
  }

  // Chains of up to MostChained alternatives. ChainPlace of an opAlt: the
  // chain's number k times MostChained plus the opAlt's place in its chain,
  // or -1 when its chain is longer. The chain's opAlt nodes in order start at
  // ChainAlts(k * MostChained); ChainBits(k, c) has bit i set when the i-th
  // can begin with c.
  static constexpr std::int32_t MostChained = 8;
  std::int32_t ChainPlace(prog::NodeRef alt) const {
    assert(code_[alt] == prog::opAlt);
    return chain_place_[static_cast<std::size_t>(alt)];
  }
  unsigned ChainBits(std::int32_t chain, unsigned char c) const {
    return chain_bits_[static_cast<std::size_t>(chain) * 256 + c];
  }
  const prog::NodeRef* ChainAlts(std::int32_t place) const { return chain_alts_.data() + place; }

 private:
  void IndexNode(prog::NodeRef node, const TCaseTable& flip);
  void IndexWord(prog::NodeRef node, std::int32_t length);
  void IndexChains(prog::NodeRef size);

  const std::uint8_t* code_;
  // By node position, what the opcode says: the mark number, the repeat
  // number, the text length, the alternative's set; -1 for none.
  std::vector<std::int32_t> entry_;
  std::int32_t pass_ends_ = 0;
  std::vector<TFollow> follows_;
  std::vector<TRun> runs_;
  std::vector<TCharSet> alternatives_;
  std::vector<prog::NodeRef> chain_alts_;
  std::vector<std::uint8_t> chain_bits_;
  std::vector<std::int32_t> chain_place_;
  // By program position: inside the text of an opLiteralCI, each byte's case
  // partner (elsewhere zero).
  std::vector<std::uint8_t> partners_;
  std::vector<TWord> words_;
  std::vector<std::int32_t> word_of_;  // by node position: index into words_, or -1
};

}  // namespace morvane
