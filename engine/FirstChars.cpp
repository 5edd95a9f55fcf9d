// The first-character set of a compiled program. See FirstChars.h.
//
// The walk follows the program from a node and stops on every path at the
// first node that must consume a character, adding what that node can start
// with. It keeps its own stack and marks the nodes it has walked: a node
// reached twice adds nothing new, which keeps the walk linear where options
// join again ('a?b?c?...') and finite where a loop body can be passed without
// consuming ('(^)??').
#include "engine/FirstChars.h"

#include <span>
#include <string_view>
#include <vector>

#include "engine/Compiler.h"
#include "engine/Errors.h"

namespace morvane {

namespace {

using prog::NodeRef;
using prog::NoNode;

constexpr std::string_view DecimalDigits = "0123456789";

class TFirstCharWalk {
 public:
  // input_end_chars and line_end_chars: what opInputEnd and opLineEnd add.
  TFirstCharWalk(std::span<const std::uint8_t> program, std::array<std::uint8_t, 32>& set,
                 const TPattern::CaseFlipFn& flip, std::string_view input_end_chars,
                 std::string_view line_end_chars)
      : program_(program), set_(set), walked_(program.size(), false), flip_(flip),
        input_end_chars_(input_end_chars), line_end_chars_(line_end_chars) {}

  // False when the program holds a number that is no opcode, or a node that
  // does not fit in it.
  bool Run(NodeRef start);

 private:
  bool Fits(std::int64_t node, std::int32_t bytes) const {
    return node >= prog::FirstNode && node + bytes <= static_cast<std::int64_t>(program_.size());
  }
  // Where an offset from node leads; wide, so that no offset can overflow.
  static std::int64_t Target(NodeRef node, std::int32_t offset) {
    return static_cast<std::int64_t>(node) + offset;
  }
  std::int64_t Next(NodeRef node) const {
    const std::int32_t offset = Int(node + 1);
    return offset == 0 ? NoNode : Target(node, offset);
  }
  void Push(std::int64_t node);
  bool Visit(NodeRef node);
  void Add(unsigned char c) { set_[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }
  void AddAll() { set_.fill(0xFF); }
  void AddAllBut(std::string_view excluded);
  void AddText(std::string_view chars) {
    for (char c : chars) Add(static_cast<unsigned char>(c));
  }
  std::string_view Operand(NodeRef node, std::int32_t bytes) const {
    return {reinterpret_cast<const char*>(program_.data()) + node + prog::OperandAt,
            static_cast<std::size_t>(bytes)};
  }
  std::int32_t Int(NodeRef at) const { return prog::ReadInt(program_.data() + at); }

  std::span<const std::uint8_t> program_;
  std::array<std::uint8_t, 32>& set_;
  std::vector<bool> walked_;  // nodes already scheduled
  std::vector<NodeRef> pending_;
  bool corrupt_ = false;
  const TPattern::CaseFlipFn& flip_;
  std::string_view input_end_chars_;
  std::string_view line_end_chars_;
};

bool TFirstCharWalk::Run(NodeRef start) {
  Push(start);
  while (!pending_.empty() && !corrupt_) {
    const NodeRef node = pending_.back();
    pending_.pop_back();
    if (!Visit(node)) corrupt_ = true;
  }
  return !corrupt_;
}

// Schedules the walk from node, once; NoNode ends a path.
void TFirstCharWalk::Push(std::int64_t node) {
  if (node == NoNode) return;
  if (!Fits(node, prog::NodeHeader)) {
    corrupt_ = true;
    return;
  }
  if (walked_[static_cast<std::size_t>(node)]) return;
  walked_[static_cast<std::size_t>(node)] = true;
  pending_.push_back(static_cast<NodeRef>(node));
}

void TFirstCharWalk::AddAllBut(std::string_view excluded) {
  std::array<std::uint8_t, 32> keep{};
  for (char c : excluded) {
    auto u = static_cast<unsigned char>(c);
    keep[u >> 3] |= static_cast<std::uint8_t>(1u << (u & 7));
  }
  for (std::size_t i = 0; i < set_.size(); ++i) set_[i] |= static_cast<std::uint8_t>(~keep[i]);
}

// Adds the node's contribution and schedules where the walk goes on.
bool TFirstCharWalk::Visit(NodeRef node) {
  using namespace prog;
  const std::uint8_t op = program_[static_cast<std::size_t>(node)];
  const std::int64_t next = Next(node);
  switch (op) {
    case opEnd: case opAnyChar: case opAnyNotBreak: case opBackRef: case opBackRefCI:
      AddAll();
      return true;
    case opInputEnd:
      AddText(input_end_chars_);
      return true;
    case opLineEnd:
      AddText(line_end_chars_);
      return true;
    case opLiteral: case opLiteralCI: {
      if (!Fits(node, OperandAt + 1)) return false;
      const auto first = static_cast<unsigned char>(Operand(node, 1)[0]);
      Add(first);
      if (op == opLiteralCI) Add(flip_(first));
      return true;
    }
    case opDigit:
      AddText(DecimalDigits);
      return true;
    case opNonDigit:
      AddAllBut(DecimalDigits);
      return true;
    case opOneOf3: case opNoneOf3: {
      constexpr std::int32_t Listed = 3;
      if (!Fits(node, OperandAt + Listed)) return false;
      if (op == opOneOf3) AddText(Operand(node, Listed)); else AddAllBut(Operand(node, Listed));
      return true;
    }
    case opCharSet: {
      if (!Fits(node, OperandAt + static_cast<std::int32_t>(set_.size()))) return false;
      for (std::size_t i = 0; i < set_.size(); ++i) set_[i] |= program_[node + OperandAt + i];
      return true;
    }
    case opInputStart: case opLineStart: case opWordEdge: case opNotWordEdge:
    case opJumpBack: case opEmpty: case opComment: case opLoopEntry:
      Push(next);
      return true;
    case opAlt:
      // Every alternative of the chain; a lone opAlt has just its own.
      for (std::int64_t alt = node; alt != NoNode && Fits(alt, NodeHeader) && program_[alt] == opAlt;
           alt = Next(static_cast<NodeRef>(alt))) {
        Push(alt + NodeHeader);
      }
      return true;
    case opStar: case opStarLazy:
      Push(node + OperandAt);
      Push(next);
      return true;
    case opPlus: case opPlusLazy:
      Push(node + OperandAt);
      return true;
    case opCount: case opCountLazy:
      if (!Fits(node, CountOperandAt + NodeHeader)) return false;
      Push(node + CountOperandAt);
      if (Int(node + MinAt) == 0) Push(next);
      return true;
    case opLoop: case opLoopLazy:
      if (!Fits(node, LoopNodeSize)) return false;
      Push(Target(node, Int(node + BackOffsetAt)));
      if (Int(node + MinAt) == 0) Push(next);
      return true;
    default:
      if (!IsOpen(op) && !IsClose(op)) return false;
      Push(next);
      return true;
  }
}

}  // namespace

bool TFirstChars::Collect(TPattern& pattern, prog::NodeRef node) {
  // '$' outside multi-line mode: only the end of the subject, and the line
  // breaks as well when the object's own m is on.
  std::string input_end(1, '\0');
  if (pattern.modifier_bits_ & ModMultiLine) input_end += pattern.line_breaks_;
  // A line end also succeeds before every line break and before the head of
  // the paired separator, also when it was compiled under an inline (?m):
  // all of them are in the set, so the search never passes over a match.
  std::string line_end = std::string(1, '\0') + pattern.line_breaks_;
  line_end += static_cast<char>(pattern.paired_head_);

  const TPattern::CaseFlipFn flip = [&pattern](unsigned char c) { return pattern.Flip(c); };
  TFirstCharWalk walk(pattern.program_, pattern.first_chars_, flip, input_end, line_end);
  if (walk.Run(node)) return true;
  pattern.RaiseError(err::MemoryCorruption);
  return false;
}

}  // namespace morvane
