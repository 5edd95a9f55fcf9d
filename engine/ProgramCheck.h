// Structural checks of a compiled program, for tests, debug builds and the
// dump. See Program.h for the layout they check.
//
// CheckProgram accepts a buffer when: byte 0 is ProgramMagic; the nodes from
// byte 1 tile the buffer without gaps, each with a valid opcode and an
// operand that fits inside it; the first node is an opAlt and the last an
// opEnd without a next node; every next offset is 0 or leads to a node start
// inside the buffer, forwards, except that opJumpBack leads backwards; the
// operand of each repeat node is one simple node whose next offset is 0;
// counts satisfy 0 <= min <= max <= UnboundedCount; loop back offsets lead
// backwards to a node start; back references name groups 1..9. It reads no
// byte outside the buffer, whatever the buffer holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/Program.h"

namespace morvane {

// Whether the buffer is a well-formed program; otherwise *why (when given)
// says what is wrong and where, e.g. "node 6: next offset 99 leads outside
// the program".
bool CheckProgram(std::span<const std::uint8_t> program, std::string* why);

// The byte size of the node at node, a repeat node's operand node included,
// or 0 when the node's opcode is no opcode, the node does not fit in the
// buffer, or a repeat's operand is no simple node (then *why says which).
std::int32_t CheckedNodeSize(std::span<const std::uint8_t> program, prog::NodeRef node, std::string* why);

}  // namespace morvane
