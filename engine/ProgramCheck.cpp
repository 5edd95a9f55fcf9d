// Structural checks of a compiled program. See ProgramCheck.h.
#include "engine/ProgramCheck.h"

#include <cstring>
#include <vector>

namespace morvane {

namespace {

using namespace prog;

// Sizes here include the 5-byte header, so these come to 8, 37 and 6 bytes. They must agree with
// what NodeSize returns for the same opcodes, or the check would place node starts where other
// walks over the program do not.
constexpr std::int32_t ListedSetNodeSize = NodeHeader + 3;
constexpr std::int32_t MapSetNodeSize = NodeHeader + 32;
constexpr std::int32_t BackRefNodeSize = NodeHeader + 1;
// A literal operand of a repeat holds one character, or none for the zero
// character: header, the character, the terminating zero.
constexpr std::int32_t MaxLiteralOperandSize = NodeHeader + 2;
constexpr int MaxBackRefGroup = 9;  // \1..\9

// The message is dropped when why is null, but the result is false either way, so a caller can
// report and fail in one return statement.
bool Refuse(std::string* why, NodeRef node, const std::string& what) {
  if (why != nullptr) *why = "node " + std::to_string(node) + ": " + what;
  return false;
}

// The same for the size functions, whose refusal is a size of 0.
std::int32_t NoSize(std::string* why, NodeRef node, const std::string& what) {
  Refuse(why, node, what);
  return 0;
}

// Reads four bytes with no bounds check of its own. Callers may use it only on nodes whose size
// CheckedNodeSize has already accepted.
std::int32_t Int(std::span<const std::uint8_t> program, std::int64_t at) {
  return ReadInt(program.data() + at);
}

// The byte size of a literal node: header, text, terminating zero; 0 when the
// text runs past the end.
std::int64_t LiteralSize(std::span<const std::uint8_t> program, NodeRef node) {
  // The caller has made sure that the header fits, so text is at most program.size() and the
  // search length cannot wrap; a length of 0 finds no zero byte.
  const std::size_t text = static_cast<std::size_t>(node) + OperandAt;
  const void* zero = std::memchr(program.data() + text, 0, program.size() - text);
  if (zero == nullptr) return 0;
  // The final 1 counts the zero byte. For the text "ab" in a node at 10, the zero stands at 17,
  // which gives 17 - 10 + 1 = 8.
  return static_cast<const std::uint8_t*>(zero) - (program.data() + node) + 1;
}

// The size of a repeat's operand node at operand, or 0 when it is no simple node.
std::int64_t OperandSize(std::span<const std::uint8_t> program, NodeRef repeat, NodeRef operand,
                         std::string* why) {
  if (static_cast<std::int64_t>(operand) + NodeHeader > static_cast<std::int64_t>(program.size())) {
    return NoSize(why, repeat, "the operand node runs past the end");
  }
  const std::uint8_t op = program[static_cast<std::size_t>(operand)];
  // Testing the opcode before asking for the size also bounds the recursion: a simple operand has
  // no operand node of its own, so CheckedNodeSize goes one level deep even on a long run of
  // opStar bytes.
  if (!IsSimpleOperand(op)) {
    return NoSize(why, repeat, "the operand node (opcode " + std::to_string(op) + ") is no simple node");
  }
  const std::int32_t size = CheckedNodeSize(program, operand, why);
  // One character makes 5 + 1 + 1 = 7 bytes and an empty text 6; "ab" would need 8 and is refused.
  if (size > MaxLiteralOperandSize && (op == opLiteral || op == opLiteralCI)) {
    return NoSize(why, repeat, "the operand literal holds more than one character");
  }
  return size;
}

// The sum is taken in 64 bits because a corrupt offset could overflow 32. Operand nodes inside
// repeats are not marked in starts, so a link to one is refused like a link into the middle of a
// text.
bool LandsOnNode(const std::vector<bool>& starts, NodeRef node, std::int32_t offset) {
  const std::int64_t target = static_cast<std::int64_t>(node) + offset;
  return target >= FirstNode && target < static_cast<std::int64_t>(starts.size()) &&
         starts[static_cast<std::size_t>(target)];
}

bool CheckCounts(std::span<const std::uint8_t> program, NodeRef node, std::string* why) {
  const std::int32_t min = Int(program, node + MinAt);
  const std::int32_t max = Int(program, node + MaxAt);
  // A negative max needs no test of its own, since min is at least 0 by then and min > max catches
  // it. 2147483647 is refused too, being one above UnboundedCount.
  if (min < 0 || min > max || max > UnboundedCount) {
    return Refuse(why, node, "counts " + std::to_string(min) + ".." + std::to_string(max) + " are out of order");
  }
  return true;
}

// The links and operands of one node, once every node start is known.
bool CheckNode(std::span<const std::uint8_t> program, const std::vector<bool>& starts, NodeRef node,
               std::string* why) {
  const std::uint8_t op = program[static_cast<std::size_t>(node)];
  const std::int32_t offset = Int(program, node + 1);
  if (offset != 0) {
    // Refuses both a backward offset on an ordinary node and a forward one on opJumpBack. Offset 0
    // never gets here and is accepted for either.
    if ((op == opJumpBack) != (offset < 0)) {
      return Refuse(why, node, "next offset " + std::to_string(offset) + " leads the wrong way");
    }
    if (!LandsOnNode(starts, node, offset)) {
      return Refuse(why, node, "next offset " + std::to_string(offset) + " leads to no node");
    }
  }
  if (IsSimpleRepeat(op)) {
    const bool counted = op == opCount || op == opCountLazy;
    if (counted && !CheckCounts(program, node, why)) return false;
    const NodeRef operand = node + (counted ? CountOperandAt : OperandAt);
    // The operand's header can be read without another test, because the walk in CheckProgram has
    // already sized the operand with its repeat.
    if (Int(program, operand + 1) != 0) return Refuse(why, node, "the operand node has a next node");
  }
  if (op == opLoop || op == opLoopLazy) {
    if (!CheckCounts(program, node, why)) return false;
    const std::int32_t back = Int(program, node + BackOffsetAt);
    if (back >= 0 || !LandsOnNode(starts, node, back)) {
      return Refuse(why, node, "loop back offset " + std::to_string(back) + " leads to no earlier node");
    }
  }
  if (op == opBackRef || op == opBackRefCI) {
    const int group = program[static_cast<std::size_t>(node) + OperandAt];
    if (group < 1 || group > MaxBackRefGroup) {
      return Refuse(why, node, "back reference to group " + std::to_string(group));
    }
  }
  return true;
}

}  // namespace

// Sizes are computed in 64 bits and compared with the buffer's end before they are returned, so a
// nonzero result means that the whole node can be read. Links, counts and group numbers are left
// to CheckNode.
std::int32_t CheckedNodeSize(std::span<const std::uint8_t> program, NodeRef node, std::string* why) {
  const auto end = static_cast<std::int64_t>(program.size());
  if (node < FirstNode || static_cast<std::int64_t>(node) + NodeHeader > end) {
    return NoSize(why, node, "the node header runs past the end");
  }
  const std::uint8_t op = program[static_cast<std::size_t>(node)];
  if (!IsOpcode(op)) {
    return NoSize(why, node, "opcode " + std::to_string(op) + " is no opcode");
  }
  std::int64_t size = NodeHeader;
  switch (op) {
    case opLiteral: case opLiteralCI:
      size = LiteralSize(program, node);
      if (size == 0) Refuse(why, node, "the text runs past the end");
      break;
    case opStar: case opPlus: case opStarLazy: case opPlusLazy:
      // OperandSize has filled in why when it returns 0, and that 0 must stay 0 rather than become
      // 5. For an opStar over opDigit the sum is 5 + 5 = 10.
      size = OperandSize(program, node, node + OperandAt, why);
      if (size != 0) size += OperandAt;
      break;
    case opCount: case opCountLazy:
      size = OperandSize(program, node, node + CountOperandAt, why);
      if (size != 0) size += CountOperandAt;
      break;
    case opLoop: case opLoopLazy: size = LoopNodeSize; break;
    case opOneOf3: case opNoneOf3: size = ListedSetNodeSize; break;
    case opCharSet: size = MapSetNodeSize; break;
    case opBackRef: case opBackRefCI: size = BackRefNodeSize; break;
    default: break;
  }
  if (size == 0) return 0;
  if (node + size > end) {
    return NoSize(why, node, "the operand runs past the end");
  }
  return static_cast<std::int32_t>(size);
}

// Works in two passes: the first sizes the nodes one after another and records their starts, the
// second checks links and operands. They cannot be merged, as a forward offset may lead to a node
// that the first pass has not reached yet.
bool CheckProgram(std::span<const std::uint8_t> program, std::string* why) {
  if (program.empty()) return Refuse(why, 0, "the program is empty");
  if (program[0] != ProgramMagic) {
    return Refuse(why, 0, "byte " + std::to_string(program[0]) + " stands where the magic 216 belongs");
  }
  std::vector<bool> starts(program.size(), false);
  std::vector<NodeRef> nodes;
  // Each accepted size is at least 5 and ends within the buffer, so the walk always advances and
  // stops exactly at program.size().
  for (std::size_t node = FirstNode; node < program.size();) {
    const std::int32_t size = CheckedNodeSize(program, static_cast<NodeRef>(node), why);
    if (size == 0) return false;
    starts[node] = true;
    nodes.push_back(static_cast<NodeRef>(node));
    node += static_cast<std::size_t>(size);
  }
  // Happens when the buffer holds the magic byte alone; the reads of FirstNode and nodes.back()
  // below depend on this test.
  if (nodes.empty()) return Refuse(why, FirstNode, "the program has no nodes");
  if (program[FirstNode] != opAlt) return Refuse(why, FirstNode, "the first node is no opAlt");
  const NodeRef last = nodes.back();
  if (program[static_cast<std::size_t>(last)] != opEnd || Int(program, last + 1) != 0) {
    return Refuse(why, last, "the last node is no opEnd without a next node");
  }
  for (NodeRef node : nodes) {
    if (!CheckNode(program, starts, node, why)) return false;
  }
  return true;
}

}  // namespace morvane
