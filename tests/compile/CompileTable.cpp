// Helpers of the compile tests. See CompileTable.h.
#include "tests/compile/CompileTable.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/Dump.h"
#include "engine/ProgramCheck.h"

namespace morvane::test {

// Compiles patterns for the tests and turns programs and character sets into text that a test can
// compare or print. CompileChecked passes the compiled program through CheckProgram, and NodeList
// builds on it to give the nodes as one line. The byte helpers put programs together by hand:
// Assemble lays out nodes, with Ints writing their links. Character sets hold one bit per code,
// bit code % 8 of byte code / 8.
std::unique_ptr<TPattern> CompileChecked(std::string_view pattern, std::uint32_t modifiers) {
  return CompileChecked(pattern, modifiers, nullptr);
}

// setup runs after the modifiers are set, so it can override them, and before the compilation that
// reads its settings. A program the check refuses is reported but still returned.
std::unique_ptr<TPattern> CompileChecked(std::string_view pattern, std::uint32_t modifiers, Setup setup) {
  auto compiled = std::make_unique<TPattern>();
  compiled->SetModifierBits(modifiers);
  if (setup != nullptr) setup(*compiled);
  compiled->SetExpression(pattern);
  compiled->CompileExpression();
  std::string why;
  EXPECT_TRUE(CheckProgram(compiled->Program(), &why)) << Printable(pattern) << ": " << why;
  return compiled;
}

std::string NodeList(std::string_view pattern, std::uint32_t modifiers, Setup setup) {
  const std::string dump = DumpProgram(CompileChecked(pattern, modifiers, setup)->Program());
  std::vector<std::string> nodes;
  std::size_t begin = 0;
  for (std::size_t end; (end = dump.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = dump.substr(begin, end - begin);
    // The indent marks an operand line and has to be read before the next line cuts it off with
    // the label.
    const bool operand = line.starts_with("  ");
    line = line.substr(line.find(": ") + 2);
    if (const std::size_t arrow = line.rfind(" -> "); arrow != std::string::npos) line.resize(arrow);
    nodes.push_back(operand ? "> " + line : line);
  }
  // MAGIC, the top-level ALT and END say nothing about the pattern.
  std::string list;
  // Written as i + 1 < size because size - 1 would wrap around for an empty list.
  for (std::size_t i = 2; i + 1 < nodes.size(); ++i) list += (list.empty() ? "" : " | ") + nodes[i];
  return list;
}

Bytes Assemble(std::initializer_list<TNode> nodes) {
  Bytes program{216};
  for (const TNode& node : nodes) {
    EXPECT_EQ(node.at, static_cast<int>(program.size())) << "hand-written node out of place";
    program.push_back(node.op);
    // Links are stored relative to the node's own start: a node at 1 with next 9 stores 8. A next
    // of 0 stays 0.
    const Bytes offset = Ints({node.next == 0 ? 0 : node.next - node.at});
    program.insert(program.end(), offset.begin(), offset.end());
    program.insert(program.end(), node.operand.begin(), node.operand.end());
  }
  return program;
}

Bytes Text(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

Bytes Ints(std::initializer_list<std::int32_t> values) {
  Bytes bytes;
  for (std::int32_t value : values) {
    const auto u = static_cast<std::uint32_t>(value);
    // Lowest byte first: 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
  }
  return bytes;
}

Bytes OperandNode(std::uint8_t op, const Bytes& operand) { return Join({{op, 0, 0, 0, 0}, operand}); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

CharSet Chars(std::string_view members) {
  CharSet set{};
  for (char c : members) {
    // Without the cast a code above 127 could be negative and index outside the set. 'a' is 97, so
    // it sets bit 1 of byte 12.
    const auto u = static_cast<unsigned char>(c);
    set[u >> 3] |= static_cast<std::uint8_t>(1u << (u & 7));
  }
  return set;
}

CharSet AllBut(std::string_view excluded) {
  CharSet set = Chars(excluded);
  for (auto& byte : set) byte = static_cast<std::uint8_t>(~byte);
  return set;
}

CharSet AllChars() { return AllBut(""); }

// Both ends are included and must lie in 0 to 255; first above last gives an empty set.
CharSet Range(int first, int last) {
  CharSet set{};
  for (int c = first; c <= last; ++c) set[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7));
  return set;
}

CharSet Union(const CharSet& a, const CharSet& b) {
  CharSet set{};
  for (std::size_t i = 0; i < set.size(); ++i) set[i] = a[i] | b[i];
  return set;
}

std::string Describe(const CharSet& set) {
  auto member = [&set](int c) { return (set[c >> 3] >> (c & 7)) & 1; };
  std::string out;
  for (int c = 0; c < 256; ++c) {
    if (!member(c)) continue;
    int last = c;
    while (last < 255 && member(last + 1)) ++last;
    if (!out.empty()) out += ' ';
    out += std::to_string(c);
    if (last > c) out += '-' + std::to_string(last);
    // The loop's ++c then moves past the run, so members 97, 98, 99 and 120 give "97-99 120".
    c = last;
  }
  return out.empty() ? "(none)" : out;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      // Room for the backslash, the x, two digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out;
}

}  // namespace morvane::test
