// Analyses of a compiled program; see Analysis.h.
#include "engine/Analysis.h"

#include <cstring>
#include <vector>

#include "engine/ProgramCheck.h"

namespace morvane {

using namespace prog;

namespace {

constexpr std::string_view DecimalDigits = "0123456789";

void AddText(TCharSet& set, std::string_view bytes) {
  for (char c : bytes) AddToSet(set, static_cast<unsigned char>(c));
}

void AddAllBut(TCharSet& set, std::string_view excluded) {
  TCharSet keep{};
  AddText(keep, excluded);
  for (std::size_t i = 0; i < set.size(); ++i) set[i] |= static_cast<std::uint8_t>(~keep[i]);
}

}  // namespace

NodeRef SkipZeroWidth(const std::uint8_t* code, NodeRef node, bool* passed_group) {
  if (passed_group != nullptr) *passed_group = false;
  while (node != NoNode) {
    std::uint8_t op = code[node];
    if (IsOpen(op) || IsClose(op) || op == opComment) {
      if (passed_group != nullptr && (IsOpen(op) || IsClose(op))) *passed_group = true;
      node = NextNode(code, node);
    } else if (op == opAlt) {
      NodeRef next = NextNode(code, node);
      if (next != NoNode && code[next] == opAlt) return node;  // a real choice
      node += NodeHeader;
    } else {
      return node;
    }
  }
  return NoNode;
}

bool AddFirstBytes(const std::uint8_t* code, NodeRef node, const TCaseTable& flip, TCharSet& set) {
  const std::uint8_t* n = code + node;
  const std::string_view listed(TextOf(code, node), 3);  // opOneOf3, opNoneOf3
  switch (n[0]) {
    case opAnyChar: case opAnyNotBreak:
      set.fill(0xFF);
      return true;
    case opLiteral:
      AddToSet(set, n[OperandAt]);
      return true;
    case opLiteralCI:
      AddToSet(set, n[OperandAt]);
      AddToSet(set, flip[n[OperandAt]]);
      return true;
    case opDigit:
      AddText(set, DecimalDigits);
      return true;
    case opNonDigit:
      AddAllBut(set, DecimalDigits);
      return true;
    case opOneOf3:
      AddText(set, listed);
      return true;
    case opNoneOf3:
      AddAllBut(set, listed);
      return true;
    case opCharSet:
      for (std::size_t i = 0; i < set.size(); ++i) set[i] |= n[OperandAt + i];
      return true;
    default:
      return false;
  }
}

bool NarrowBeginning(const std::uint8_t* code, NodeRef node) {
  switch (code[node]) {
    case opLiteral: case opLiteralCI:
      return code[node + OperandAt] != 0;  // an empty text matches at the end only
    case opOneOf3: case opDigit: case opCharSet:
      return true;
    default:
      return false;
  }
}

std::optional<TCharSet> OperandClass(const std::uint8_t* code, NodeRef operand, const TCaseTable& flip) {
  std::uint8_t op = code[operand];
  if (!IsSimpleOperand(op) || IsBackRef(op)) return std::nullopt;
  TCharSet set{};
  AddFirstBytes(code, operand, flip, set);
  set[0] &= 0xFE;  // the terminating zero is never a repetition
  return set;
}

bool TFollow::Outside(const TCharSet& cls) const {
  if (kind == Anything) return false;
  for (std::size_t i = 0; i < cls.size(); ++i)
    if ((cls[i] & set[i]) != 0) return false;
  return true;
}

TFollow FollowAfter(const std::uint8_t* code, NodeRef next, const TCaseTable& flip) {
  TFollow follow;
  next = SkipZeroWidth(code, next);
  if (next == NoNode) return follow;
  if (code[next] == opLiteral && code[next + OperandAt] != 0) {
    follow.kind = TFollow::Text;
    follow.text = TextOf(code, next);
    AddToSet(follow.set, code[next + OperandAt]);
    return follow;
  }
  auto add = [&](NodeRef node) {
    return node != NoNode && NarrowBeginning(code, node) && AddFirstBytes(code, node, flip, follow.set);
  };
  bool known = true;
  if (code[next] == opAlt) {  // a choice: the union of its alternatives' first bytes
    for (NodeRef alt = next; known && alt != NoNode && code[alt] == opAlt; alt = NextNode(code, alt))
      known = add(SkipZeroWidth(code, alt + NodeHeader));
  } else {
    known = add(next);
  }
  if (!known) return TFollow{};
  TSetShape shape = ShapeOf(follow.set, 0);
  follow.kind = shape.kind == TSetShape::Bytes ? TFollow::Bytes : TFollow::Set;
  follow.byte_count = shape.count;
  std::memcpy(follow.bytes, shape.bytes, sizeof follow.bytes);
  return follow;
}

TSetShape ShapeOf(const TCharSet& set, int from) {
  TSetShape shape;
  int lo = -1, hi = -1;
  for (int c = from; c < 256; ++c) {
    if (!InSet(set, static_cast<unsigned char>(c))) continue;
    if (shape.count < 3) shape.bytes[shape.count] = static_cast<unsigned char>(c);
    ++shape.count;
    if (lo < 0) lo = c;
    hi = c;
  }
  if (shape.count <= 3) {
    shape.kind = TSetShape::Bytes;
  } else if (shape.count == hi - lo + 1) {
    shape.kind = TSetShape::Range;
    shape.lo = static_cast<unsigned char>(lo);
    shape.hi = static_cast<unsigned char>(hi);
  }
  return shape;
}

namespace {

// The walk behind FirstCharsOf. It follows the program from the first node
// and stops on every path at the first node that must consume a character,
// adding what that node can start with. It keeps its own stack and marks the
// nodes it has walked: a node reached twice adds nothing new, which keeps the
// walk linear where options join again ('a?b?c?...') and finite where a loop
// body can be passed without consuming ('(^)??').
class TFirstCharWalk {
 public:
  TFirstCharWalk(std::span<const std::uint8_t> program, const TCaseTable& flip, std::string_view input_end,
                 std::string_view line_end)
      : program_(program), walked_(program.size(), false), flip_(flip), input_end_(input_end),
        line_end_(line_end) {}

  std::optional<TCharSet> Run() {
    Push(FirstNode);
    while (!pending_.empty() && !corrupt_) {
      NodeRef node = pending_.back();
      pending_.pop_back();
      if (!Visit(node)) corrupt_ = true;
    }
    if (corrupt_) return std::nullopt;
    return set_;
  }

 private:
  // Where an offset from node leads; wide, so that no offset can overflow.
  std::int64_t Next(NodeRef node) const {
    std::int32_t offset = Int(node + 1);
    return offset == 0 ? NoNode : std::int64_t{node} + offset;
  }
  std::int32_t Int(NodeRef at) const { return ReadInt(program_.data() + at); }

  bool Fits(std::int64_t node) const {
    return node >= FirstNode && node + NodeHeader <= static_cast<std::int64_t>(program_.size());
  }

  // Schedules the walk from node, once; NoNode ends a path.
  void Push(std::int64_t node) {
    if (node == NoNode) return;
    if (!Fits(node)) {
      corrupt_ = true;
      return;
    }
    if (walked_[static_cast<std::size_t>(node)]) return;
    walked_[static_cast<std::size_t>(node)] = true;
    pending_.push_back(static_cast<NodeRef>(node));
  }

  // Adds the node's contribution and schedules where the walk goes on.
  bool Visit(NodeRef node) {
    if (CheckedNodeSize(program_, node, nullptr) == 0) return false;
    const std::uint8_t* code = program_.data();
    const std::uint8_t op = code[node];
    const std::int64_t next = Next(node);
    if (AddFirstBytes(code, node, flip_, set_)) return true;
    switch (op) {
      case opEnd: case opBackRef: case opBackRefCI:
        set_.fill(0xFF);
        return true;
      case opInputEnd:
        AddText(set_, input_end_);
        return true;
      case opLineEnd:
        AddText(set_, line_end_);
        return true;
      case opInputStart: case opLineStart: case opWordEdge: case opNotWordEdge:
      case opJumpBack: case opEmpty: case opComment: case opLoopEntry:
        Push(next);
        return true;
      case opAlt:
        // Every alternative of the chain; a lone opAlt has just its own.
        for (std::int64_t alt = node; alt != NoNode && Fits(alt) && code[alt] == opAlt;
             alt = Next(static_cast<NodeRef>(alt)))
          Push(alt + NodeHeader);
        return true;
      case opStar: case opStarLazy: case opPlus: case opPlusLazy: case opCount: case opCountLazy: {
        Push(RepeatOperand(code, node));
        if (RepeatBounds(code, node).min == 0) Push(next);
        return true;
      }
      case opLoop: case opLoopLazy:
        Push(std::int64_t{node} + Int(node + BackOffsetAt));
        if (Int(node + MinAt) == 0) Push(next);
        return true;
      default:
        if (!IsOpen(op) && !IsClose(op)) return false;
        Push(next);
        return true;
    }
  }

  std::span<const std::uint8_t> program_;
  TCharSet set_{};
  std::vector<bool> walked_;  // nodes already scheduled
  std::vector<NodeRef> pending_;
  bool corrupt_ = false;
  const TCaseTable& flip_;
  std::string_view input_end_;
  std::string_view line_end_;
};

// The longest literal on the main chain from first: every match contains it.
// Of texts of equal length the later one wins. An empty text (a literal of
// the zero character) says nothing about a subject and is never taken.
void FindMustText(const std::uint8_t* code, NodeRef first, TProgramHints& hints) {
  std::size_t best_length = 0;
  // The main chain only runs forwards; backward links live inside loops.
  for (NodeRef node = first; node != NoNode;) {
    if (code[node] == opLiteral) {
      std::size_t length = std::strlen(TextOf(code, node));
      if (length > 0 && length >= best_length) {
        best_length = length;
        hints.must_text = node + OperandAt;
      }
    }
    NodeRef next = NextNode(code, node);
    node = next > node ? next : NoNode;
  }
  hints.must_length = static_cast<std::int32_t>(best_length);
}

}  // namespace

std::optional<TCharSet> FirstCharsOf(std::span<const std::uint8_t> program, const TCaseTable& flip,
                                     std::string_view input_end, std::string_view line_end) {
  return TFirstCharWalk(program, flip, input_end, line_end).Run();
}

TProgramHints DeriveHints(std::span<const std::uint8_t> program, bool star_start, const TCharSet& first_chars) {
  TProgramHints hints;
  hints.first_chars = first_chars;
  const std::uint8_t* code = program.data();
  NodeRef after_first = NextNode(code, FirstNode);
  if (after_first == NoNode || code[after_first] != opEnd) return hints;  // several alternatives
  NodeRef first = FirstNode + NodeHeader;
  if (code[first] == opLiteral) {
    hints.start_char = code[first + OperandAt];
  } else if (code[first] == opInputStart) {
    hints.anchored = true;
  }
  if (star_start) FindMustText(code, first, hints);
  return hints;
}

}  // namespace morvane
