// The compiled program: one byte buffer of linked nodes. The compiler writes it
// (Compiler.cpp), the matcher, the first-character walk and the dump read it.
//
// Byte 0 is ProgramMagic. Nodes follow from byte 1, each laid out as
//   [0]    opcode
//   [1..4] next offset, signed 32-bit little-endian, relative to the node's
//          first byte; 0 = no next node (yet)
//   [5..]  operand, by opcode (see the table below)
// The node at byte 1 is the opAlt of the first top-level alternative, and the
// last 5 bytes are the opEnd node. No gaps, no alignment, no length field.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/Vocabulary.h"

namespace morvane::prog {

constexpr std::uint8_t ProgramMagic = 216;
constexpr std::int32_t FirstNode = 1;   // the opAlt of the first top-level alternative
constexpr std::int32_t NodeHeader = 5;  // opcode + next offset
constexpr std::int32_t CountFields = 8; // min, max of opCount and opLoop nodes
// The maximum that stands for an open upper bound in count and loop nodes.
constexpr std::int32_t UnboundedCount = 2147483646;
// How deep counted loops may nest at a search; deeper raises 1014.
constexpr int MaxLoopDepth = 10;

// Node references are byte positions in the program. Byte 0 holds the magic,
// so no node lives there; the two markers are negative and never a position.
using NodeRef = std::int32_t;
constexpr NodeRef NoNode = -1;
constexpr NodeRef SizingMarker = -2;  // every node during the sizing pass

enum Opcode : std::uint8_t {   // operand after the header; node size
  opEnd = 0,                   // none; 5. The match succeeds.
  opInputStart = 1,            // none; 5. Only at the subject start.
  opInputEnd = 2,              // none; 5. Only at the subject end.
  opAnyChar = 3,               // none; 5. Any one character.
  opAlt = 6,                   // none; 5. One alternative, its nodes follow.
  opJumpBack = 7,              // none; 5. Next offset leads back into a loop.
  opLiteral = 8,               // text, zero byte; 6 + n.
  opEmpty = 9,                 // none; 5. Matches the empty string.
  opStar = 10,                 // operand node; 5 + k. Greedy 0..inf.
  opPlus = 11,                 // operand node; 5 + k. Greedy 1..inf.
  opDigit = 12,                // none; 5. '0'..'9'.
  opNonDigit = 13,             // none; 5. Not a digit.
  opCount = 18,                // min, max, operand node; 13 + k. Greedy.
  opComment = 19,              // none; 5. Does nothing.
  opLiteralCI = 20,            // text, zero byte; 6 + n. Ignoring case.
  opLoopEntry = 23,            // none; 5. Body follows, next is the loop node.
  opLoop = 24,                 // min, max, back offset; 17. Greedy loop close.
  opOneOf3 = 25,               // 3 characters; 8.
  opNoneOf3 = 26,              // 3 characters; 8.
  opCharSet = 27,              // 32-byte set; 37.
  opBackRef = 28,              // group number; 6.
  opBackRefCI = 29,            // group number; 6.
  opStarLazy = 30,             // operand node; 5 + k.
  opPlusLazy = 31,             // operand node; 5 + k.
  opCountLazy = 32,            // min, max, operand node; 13 + k.
  opLoopLazy = 33,             // min, max, back offset; 17. Lazy loop close.
  opLineStart = 34,            // none; 5.
  opLineEnd = 35,              // none; 5.
  opAnyNotBreak = 36,          // none; 5. Any character but a line separator.
  opWordEdge = 37,             // none; 5.
  opNotWordEdge = 38,          // none; 5.
  opOpenBase = 39,             // opOpen of group n is opOpenBase + n, n = 1..14
  opCloseBase = 54,            // opClose of group n is opCloseBase + n, n = 1..14
};

constexpr std::uint8_t OpOpen(int group) { return static_cast<std::uint8_t>(opOpenBase + group); }
constexpr std::uint8_t OpClose(int group) { return static_cast<std::uint8_t>(opCloseBase + group); }
constexpr bool IsOpen(std::uint8_t op) { return op > opOpenBase && op <= opOpenBase + 14; }
constexpr bool IsClose(std::uint8_t op) { return op > opCloseBase && op <= opCloseBase + 14; }

// Whether op is one of the opcodes above; every other number is corruption.
constexpr bool IsOpcode(std::uint8_t op) {
  switch (op) {
    case 4: case 5: case 14: case 15: case 16: case 17: case 21: case 22:
    case opOpenBase: case opCloseBase:
      return false;
    default:
      return op <= opCloseBase + 14;
  }
}

// Repeats of one simple operand node held inside them.
constexpr bool IsSimpleRepeat(std::uint8_t op) {
  return op == opStar || op == opPlus || op == opCount || op == opStarLazy || op == opPlusLazy ||
         op == opCountLazy;
}
constexpr bool IsGreedyRepeat(std::uint8_t op) { return op == opStar || op == opPlus || op == opCount; }

// The nodes that can stand as the operand of a simple repeat: one character,
// or the text of a back reference.
constexpr bool IsSimpleOperand(std::uint8_t op) {
  switch (op) {
    case opAnyChar: case opLiteral: case opLiteralCI: case opDigit: case opNonDigit:
    case opOneOf3: case opNoneOf3: case opCharSet: case opBackRef: case opBackRefCI:
      return true;
    default:
      return false;
  }
}

constexpr bool IsBackRef(std::uint8_t op) { return op == opBackRef || op == opBackRefCI; }

// The nodes that close a pass of a complex repeat: opJumpBack of the greedy
// '*' and '+' shapes, and the loop nodes of counted loops.
constexpr bool IsPassEnd(std::uint8_t op) { return op == opJumpBack || op == opLoop || op == opLoopLazy; }

// Operand positions inside a node.
constexpr std::int32_t OperandAt = NodeHeader;                    // text, set, group...
constexpr std::int32_t MinAt = NodeHeader;                        // count and loop nodes
constexpr std::int32_t MaxAt = NodeHeader + 4;
constexpr std::int32_t BackOffsetAt = NodeHeader + 8;             // loop nodes
constexpr std::int32_t CountOperandAt = NodeHeader + CountFields; // operand node of opCount
constexpr std::int32_t LoopNodeSize = NodeHeader + 12;

// The text operand of a node: a literal's zero-terminated text, the three
// bytes of opOneOf3 and opNoneOf3.
inline const char* TextOf(const std::uint8_t* program, NodeRef node) {
  return reinterpret_cast<const char*>(program + node + OperandAt);
}

inline std::int32_t ReadInt(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian hosts only, as the format is
  return static_cast<std::int32_t>(v);
}
inline void WriteInt(std::uint8_t* p, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  std::memcpy(p, &v, 4);
}

// The next node of the node at `node`, or NoNode when its offset is 0.
inline NodeRef NextNode(const std::uint8_t* program, NodeRef node) {
  std::int32_t offset = ReadInt(program + node + 1);
  return offset == 0 ? NoNode : node + offset;
}

// The operand node of a simple repeat node.
inline NodeRef RepeatOperand(const std::uint8_t* program, NodeRef node) {
  std::uint8_t op = program[node];
  return (op == opCount || op == opCountLazy) ? node + CountOperandAt : node + OperandAt;
}

// How often a simple repeat node repeats its operand: '*' 0.., '+' 1.., a
// count node as it says; an open maximum is SimpleRepeatMax.
constexpr std::int32_t SimpleRepeatMax = 2147483647;
struct TRepeatBounds {
  std::int32_t min;
  std::int32_t max;
  bool greedy;
};
inline TRepeatBounds RepeatBounds(const std::uint8_t* program, NodeRef node) {
  std::uint8_t op = program[node];
  bool greedy = IsGreedyRepeat(op);
  if (op == opCount || op == opCountLazy) return {ReadInt(program + node + MinAt), ReadInt(program + node + MaxAt), greedy};
  return {(op == opPlus || op == opPlusLazy) ? 1 : 0, SimpleRepeatMax, greedy};
}

// The size in bytes of the node at `node`, operand nodes included. Relies on
// the node being whole (a literal's text ends with its zero byte).
inline std::int32_t NodeSize(const std::uint8_t* program, NodeRef node) {
  const std::uint8_t* p = program + node;
  switch (p[0]) {
    case opLiteral:
    case opLiteralCI:
      return NodeHeader + static_cast<std::int32_t>(std::strlen(TextOf(program, node))) + 1;
    case opOneOf3:
    case opNoneOf3:
      return NodeHeader + 3;
    case opCharSet:
      return NodeHeader + 32;
    case opBackRef:
    case opBackRefCI:
      return NodeHeader + 1;
    case opStar:
    case opPlus:
    case opStarLazy:
    case opPlusLazy:
      return NodeHeader + NodeSize(program, node + OperandAt);
    case opCount:
    case opCountLazy:
      return CountOperandAt + NodeSize(program, node + CountOperandAt);
    case opLoop:
    case opLoopLazy:
      return LoopNodeSize;
    default:
      return NodeHeader;
  }
}

}  // namespace morvane::prog
