// A readable text of a compiled program. See Dump.h.
#include "engine/Dump.h"

#include <array>

#include "engine/Program.h"
#include "engine/ProgramCheck.h"

namespace morvane {

namespace {

using namespace prog;

// Walks a compiled program node by node and builds its text in one growing string. DumpProgram
// handles the leading byte, then moves forward by the size AppendNode returns for each node.
// AppendNode has CheckedNodeSize confirm a node before any field is read, so the helpers below it
// do no bounds checks of their own and must not be called on an unconfirmed node. A size of 0
// means a "!!" line was written and ends the walk.
constexpr std::int32_t ListedMembers = 3;
constexpr std::int32_t MapBytes = 32;
constexpr char HexDigits[] = "0123456789abcdef";

const char* OpcodeName(std::uint8_t op) {
  switch (op) {
    case opEnd: return "END";
    case opInputStart: return "INPUT_START";
    case opInputEnd: return "INPUT_END";
    case opAnyChar: return "ANY";
    case opAlt: return "ALT";
    case opJumpBack: return "JUMP_BACK";
    case opLiteral: return "LITERAL";
    case opEmpty: return "EMPTY";
    case opStar: return "STAR";
    case opPlus: return "PLUS";
    case opDigit: return "DIGIT";
    case opNonDigit: return "NON_DIGIT";
    case opCount: return "COUNT";
    case opComment: return "COMMENT";
    case opLiteralCI: return "LITERAL_CI";
    case opLoopEntry: return "LOOP_ENTRY";
    case opLoop: return "LOOP";
    case opOneOf3: return "ONE_OF3";
    case opNoneOf3: return "NONE_OF3";
    case opCharSet: return "CHARSET";
    case opBackRef: return "BACKREF";
    case opBackRefCI: return "BACKREF_CI";
    case opStarLazy: return "STAR_LAZY";
    case opPlusLazy: return "PLUS_LAZY";
    case opCountLazy: return "COUNT_LAZY";
    case opLoopLazy: return "LOOP_LAZY";
    case opLineStart: return "LINE_START";
    case opLineEnd: return "LINE_END";
    case opAnyNotBreak: return "ANY_NOT_BREAK";
    case opWordEdge: return "WORD_EDGE";
    case opNotWordEdge: return "NOT_WORD_EDGE";
    // The group opcodes are ranges, one opcode per group number, so they cannot be single cases;
    // AppendOperand prints the number.
    default: return IsOpen(op) ? "OPEN" : "CLOSE";  // only valid opcodes reach here
  }
}

// Escaping the backslash itself keeps the text unambiguous: a "\x" in the output is always an
// escape. A line feed (0x0A) gives high digit 0 and low digit 10, so it reads \x0a. With in_set, a
// member '-' reads \x2d and cannot be taken for a range dash.
void AppendChar(std::string& out, std::uint8_t c, bool in_set) {
  const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' &&
                     !(in_set && (c == ']' || c == '-' || c == '^'));
  if (plain) {
    out += static_cast<char>(c);
    return;
  }
  out += "\\x";
  out += HexDigits[c >> 4];
  out += HexDigits[c & 15];
}

void AppendQuoted(std::string& out, std::span<const std::uint8_t> chars) {
  out += '"';
  for (std::uint8_t c : chars) AppendChar(out, c, false);
  out += '"';
}

// The members of a 256-bit map as bracketed ranges, e.g. [0-9A-Fa-f].
void AppendMap(std::string& out, std::span<const std::uint8_t> map) {
  // Character c is bit c & 7 of byte c >> 3, the layout TFirstCharWalk::Add also uses: 'A' (65) is
  // bit 1 of byte 8.
  auto member = [&map](int c) { return (map[static_cast<std::size_t>(c >> 3)] >> (c & 7)) & 1; };
  out += '[';
  // The counter is an int because it has to reach 256 to end the loop, which a byte could not
  // hold.
  for (int c = 0; c < 256;) {
    if (!member(c)) {
      ++c;
      continue;
    }
    // Extends the run while the next character is a member too. The 255 limit comes first in the
    // test, so byte 32 of the map is never read.
    int last = c;
    while (last < 255 && member(last + 1)) ++last;
    AppendChar(out, static_cast<std::uint8_t>(c), true);
    if (last > c) {
      out += '-';
      AppendChar(out, static_cast<std::uint8_t>(last), true);
    }
    c = last + 1;
  }
  out += ']';
}

// Counted repeats and loops keep min and max at the same offsets, so both use this. An exact count
// prints both numbers, as in {3,3}.
void AppendCounts(std::string& out, std::span<const std::uint8_t> program, NodeRef node) {
  const std::int32_t max = ReadInt(program.data() + node + MaxAt);
  out += " {" + std::to_string(ReadInt(program.data() + node + MinAt)) + ',';
  if (max != UnboundedCount) out += std::to_string(max);
  out += '}';
}

// The operand of a node whose size CheckedNodeSize has confirmed.
void AppendOperand(std::string& out, std::span<const std::uint8_t> program, NodeRef node,
                   std::int32_t size) {
  const std::uint8_t op = program[static_cast<std::size_t>(node)];
  const auto operand = program.subspan(static_cast<std::size_t>(node) + OperandAt);
  switch (op) {
    case opLiteral: case opLiteralCI:
      out += ' ';
      // The size counts the header and one byte after the text. In the example of Dump.h the
      // literal at 11 ends at 18: 7 - 5 - 1 leaves one character.
      AppendQuoted(out, operand.first(static_cast<std::size_t>(size - OperandAt - 1)));
      break;
    case opOneOf3: case opNoneOf3:
      out += ' ';
      AppendQuoted(out, operand.first(ListedMembers));
      break;
    case opCharSet:
      out += ' ';
      AppendMap(out, operand.first(MapBytes));
      break;
    case opBackRef: case opBackRefCI:
      out += ' ' + std::to_string(operand[0]);
      break;
    case opCount: case opCountLazy:
      AppendCounts(out, program, node);
      break;
    case opLoop: case opLoopLazy:
      AppendCounts(out, program, node);
      // The offset is relative to the loop node, so the sum is an absolute position: a loop at 30
      // holding -20 reads "back 10". It is added in 64 bits so that no stored value can overflow.
      out += " back " + std::to_string(static_cast<std::int64_t>(node) +
                                       ReadInt(program.data() + node + BackOffsetAt));
      break;
    default:
      if (IsOpen(op)) out += ' ' + std::to_string(op - opOpenBase);
      if (IsClose(op)) out += ' ' + std::to_string(op - opCloseBase);
  }
}

// One node's line; returns its whole size, or 0 after a "!!" line.
std::int32_t AppendNode(std::string& out, std::span<const std::uint8_t> program, NodeRef node,
                        const std::string& indent) {
  std::string why;
  const std::int32_t size = CheckedNodeSize(program, node, &why);
  if (size == 0) {
    out += indent + "!! " + why + '\n';
    return 0;
  }
  const std::uint8_t op = program[static_cast<std::size_t>(node)];
  out += indent + std::to_string(node) + ": " + OpcodeName(op);
  const bool repeat = IsSimpleRepeat(op);
  AppendOperand(out, program, node, size);
  // The next offset sits right after the opcode byte and is relative to the node: 24 in the node
  // at 1 prints "-> 25".
  const std::int32_t offset = ReadInt(program.data() + node + 1);
  if (offset != 0) out += " -> " + std::to_string(static_cast<std::int64_t>(node) + offset);
  out += '\n';
  // Runs after the line break so that the operand gets its own line. The size returned below
  // already covers the operand, so DumpProgram does not list it a second time.
  if (repeat) AppendNode(out, program, RepeatOperand(program.data(), node), indent + "  ");
  return size;
}

}  // namespace

std::string DumpProgram(std::span<const std::uint8_t> program) {
  // Has to come before program[0] is read, which an empty span does not have.
  if (program.empty()) return "!! the program is empty\n";
  // A wrong first byte is reported but does not stop the dump; the nodes after it are still
  // listed.
  std::string out = program[0] == ProgramMagic ? "0: MAGIC\n"
                                               : "0: BAD MAGIC " + std::to_string(program[0]) + '\n';
  for (std::size_t node = FirstNode; node < program.size();) {
    const std::int32_t size = AppendNode(out, program, static_cast<NodeRef>(node), "");
    // Without this stop, a size of 0 would leave node where it is and the loop would never end.
    if (size == 0) break;
    node += static_cast<std::size_t>(size);
  }
  return out;
}

}  // namespace morvane
