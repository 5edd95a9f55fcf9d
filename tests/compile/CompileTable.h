// Helpers of the compile tests: compiling under given modifiers, programs
// written out by hand node by node, and character sets to compare with.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Pattern.h"

namespace morvane::test {

// Modifier bits, as the pattern object takes them.
constexpr std::uint32_t ModI = 1;
constexpr std::uint32_t ModR = 2;
constexpr std::uint32_t ModS = 4;
constexpr std::uint32_t ModG = 8;
constexpr std::uint32_t ModM = 16;
constexpr std::uint32_t ModX = 32;
constexpr std::uint32_t Defaults = ModR | ModS | ModG;

using Bytes = std::vector<std::uint8_t>;
using CharSet = std::array<std::uint8_t, 32>;

// Compiles pattern under modifiers and fails the test when the program does
// not pass CheckProgram. Compile errors pass out as EPattern.
std::unique_ptr<TPattern> CompileChecked(std::string_view pattern, std::uint32_t modifiers = Defaults);

// The same after setup has changed the object's lists or separators.
using Setup = void (*)(TPattern&);
std::unique_ptr<TPattern> CompileChecked(std::string_view pattern, std::uint32_t modifiers, Setup setup);

// The program's nodes in buffer order without positions and links, joined by
// " | "; a repeat's operand node reads "> NAME". 'a+b': PLUS | > LITERAL "a" |
// LITERAL "b", the top-level opAlt and the opEnd left out.
std::string NodeList(std::string_view pattern, std::uint32_t modifiers = Defaults, Setup setup = nullptr);

// One node of a hand-written program: its position, opcode, the position its
// next offset leads to (0 = none) and its operand bytes.
struct TNode {
  int at;
  std::uint8_t op;
  int next;
  Bytes operand = {};
};

// The magic byte and the nodes; fails the test when a node's position is not
// where the nodes before it end.
Bytes Assemble(std::initializer_list<TNode> nodes);
Bytes Text(std::string_view text);                       // the characters and a zero byte
Bytes Ints(std::initializer_list<std::int32_t> values);  // 4 bytes each, little-endian
Bytes OperandNode(std::uint8_t op, const Bytes& operand = {});  // next offset 0
Bytes Join(std::initializer_list<Bytes> parts);

CharSet Chars(std::string_view members);
CharSet AllBut(std::string_view excluded);
CharSet AllChars();
CharSet Range(int first, int last);
CharSet Union(const CharSet& a, const CharSet& b);
// Members as ranges of codes, for failure messages: "48-57 97".
std::string Describe(const CharSet& set);

// The pattern text with bytes outside printable ASCII as \xHH.
std::string Printable(std::string_view text);

}  // namespace morvane::test
