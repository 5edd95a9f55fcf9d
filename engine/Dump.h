// A readable text of a compiled program, for golden tests and debugging.
// See Program.h for the layout it shows.
//
// One line per node, in buffer order: its position, its opcode name, its
// operand, and after "->" where its next offset leads (nothing when it is 0).
// The operand node of a repeat follows on its own line, indented. The
// program 'a+b' reads:
//   0: MAGIC
//   1: ALT -> 25
//   6: PLUS -> 18
//     11: LITERAL "a"
//   18: LITERAL "b" -> 25
//   25: END
// Texts are quoted, sets list ranges in brackets, counts read {min,max} with
// {min,} for an open maximum, loops name their body with "back N". Bytes
// outside printable ASCII, quotes, backslashes (and in sets "]", "-", "^")
// read \xHH. A buffer that is no program dumps up to the first node that does
// not fit or has no opcode, then one line starting "!!" that says why; no
// byte outside the buffer is ever read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace morvane {

std::string DumpProgram(std::span<const std::uint8_t> program);

}  // namespace morvane
