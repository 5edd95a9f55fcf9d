// The pattern compiler: turns a pattern text into the byte program of
// Program.h. Private to the engine; TPattern::CompilePattern is its only user.
// See FirstChars.h for the first-character set it derives at the end.
//
// Two passes run the same recursive-descent parser over the text. The sizing
// pass writes nothing and only counts bytes (every node reference it hands out
// is prog::SizingMarker); the emitting pass writes into one buffer of exactly
// that size. Both passes take the same decisions, so an error always stops the
// sizing pass, before anything is allocated. No syntax tree is built: nodes
// are written as the text is read, and a quantifier wraps the atom just
// written by moving it up in the buffer.
//
// Grammar, by routine:
//   ParseReg        choice      := sequence ('|' sequence)*
//   ParseSequence   sequence    := quantified*
//   ParseQuantified quantified  := atom ('*' | '+' | '?' | braces) '?'?
//   ParseAtom       atom        := literal run | escape | set | '.' | '^' | '$'
//                                | '(' choice ')' | '(?#...)' | '(?letters)'
// Recursion only goes through groups, and at most 14 groups may be opened, so
// the parser's depth is bounded by the group limit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/Pattern.h"
#include "engine/Program.h"

namespace morvane {

// What a parse routine tells its caller about the construct it parsed.
enum ParseFlag : int {
  FlagNonEmpty = 1,   // always consumes at least one character
  FlagSimple = 2,     // one simple node: a repeat node can count it directly
  FlagStarStart = 4,  // begins with a repeat, directly or inside a group
};

// Modifier bits as they sit in a modifier set.
constexpr std::uint32_t ModCaseless = 1;   // i
constexpr std::uint32_t ModRussian = 2;    // r
constexpr std::uint32_t ModDotAll = 4;     // s
constexpr std::uint32_t ModGreedy = 8;     // g
constexpr std::uint32_t ModMultiLine = 16; // m
constexpr std::uint32_t ModExtended = 32;  // x

class TCompiler {
 public:
  explicit TCompiler(TPattern& pattern);

  // Builds pattern.program_ and the search hints from text (zero-terminated),
  // or raises the compile error through pattern.RaiseError. On every way out
  // the pattern's compile state is settled: no program unless it succeeded,
  // pattern_start_ cleared, expression_compiled_ set to the outcome.
  bool Compile(const char* text);

 private:
  using NodeRef = prog::NodeRef;

  // The set under construction; sets do not nest, so one is enough.
  struct TSetState {
    std::array<std::uint8_t, 32> bits{};  // members so far, bit c%8 of byte c/8
    int count = 0;                        // distinct members
    unsigned char low = 255;              // lowest member
    unsigned char high = 0;               // highest member
    bool folding = false;                 // each member brings its case partner
    NodeRef operand = prog::NoNode;       // where the operand goes
    unsigned char last_single = 0;        // start of a range that may follow
    bool may_start_range = false;         // a following '-' forms a range
  };

  // Passes.
  int RunPass(const char* text);
  void CheckEmittedProgram();
  void DeriveHints(int flags);
  void FindMustText(prog::NodeRef first);

  // Node primitives (they count in the sizing pass, write in the emitting one).
  bool Sizing() const { return emit_pos_ == prog::SizingMarker; }
  std::uint8_t* Code() const { return pattern_.program_.data(); }
  void Grow(std::int64_t bytes);
  std::uint8_t* Reserve(std::int32_t bytes);
  void PutByte(std::uint8_t b);
  void PutBytes(const char* bytes, std::int32_t count);
  void PutInt(std::int32_t value);
  NodeRef PutNode(std::uint8_t op);
  void InsertNodeBefore(std::uint8_t op, NodeRef operand, std::int32_t size);
  void LinkChainEnd(NodeRef node, NodeRef target);
  void LinkOperandEnd(NodeRef node, NodeRef target);
  NodeRef Next(NodeRef node) const;

  // Structure: choices, sequences, quantifiers.
  NodeRef ParseReg(bool grouped, int& flags);
  NodeRef ParseSequence(int& flags);
  NodeRef ParseQuantified(int& flags);
  bool ParseBraces(std::int32_t& min, std::int32_t& max);
  std::int32_t ParseRepeatCount(const char* first, const char* last);
  void ApplyStar(NodeRef atom, bool simple, bool lazy, std::int32_t min);
  void ApplyOption(NodeRef atom, bool simple, bool lazy);
  void WrapSimpleRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy);
  void WrapComplexRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy);
  void BuildStarShape(NodeRef atom);
  void BuildPlusShape(NodeRef atom);
  void BuildOptionShape(NodeRef atom);

  // Atoms.
  NodeRef ParseAtom(int& flags);
  NodeRef ParseLineAnchor(std::uint8_t line_op, std::uint8_t input_op);
  NodeRef ParseLiteralRun(int& flags);
  NodeRef ParseExtendedGap();
  NodeRef ParseEscape(int& flags);
  NodeRef ParseClassEscape(std::string_view members, bool negated, int& flags);
  NodeRef ParseParenthesis(int& flags);
  NodeRef ParseCommentGroup();
  NodeRef ParseModifierGroup();
  NodeRef PutLiteralChar(unsigned char c, int& flags);
  unsigned char DecodeEscape();
  unsigned char DecodeHexEscape();
  int HexDigitValue(unsigned char c);
  std::int32_t FindMetaChar(const char* p) const;
  std::uint8_t LiteralOp() const;

  // Bracket sets.
  NodeRef ParseBracketSet(int& flags);
  void ParseSetRange();
  void ParseSetEscape();
  bool AddRussianAlphabet(unsigned char start, unsigned char end);
  NodeRef BeginRange(bool negated, bool folding);
  void AddRangeChar(unsigned char c);
  void EmitRangeC(unsigned char c);
  void AddRangeSingle(unsigned char c);
  void AddRangeText(std::string_view text);
  void AddRangeClass(std::string_view members);
  void FinishRange();

  // The text cursor.
  unsigned char Peek(std::ptrdiff_t ahead = 0) const {
    return static_cast<unsigned char>(pos_[ahead]);
  }
  bool ModifierOn(std::uint32_t bit) const { return (parsing_bits_ & bit) != 0; }
  [[noreturn]] void Fail(std::int32_t code);

  TPattern& pattern_;
  const char*& pos_;            // the pattern's parse_pos_, so errors know where
  std::uint32_t parsing_bits_ = 0;
  int group_count_ = 1;         // number of the next capturing group
  std::int64_t program_size_ = 0;
  NodeRef emit_pos_ = prog::SizingMarker;
  TSetState set_;
};

}  // namespace morvane
