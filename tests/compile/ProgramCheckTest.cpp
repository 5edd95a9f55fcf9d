// The structural check and the dump on programs that are not well formed:
// each fault is named, and no byte outside the buffer is read.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Dump.h"
#include "engine/ProgramCheck.h"
#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

// Compiles patterns into real programs, damages their bytes and holds CheckProgram and DumpProgram
// to what they report. ProgramOf hands out a copy of the compiled bytes that outlives the pattern
// object, and the tests change that copy at fixed positions, by plain indexing or through PutInt.
// CompileChecked has already passed the untouched program, so a refusal comes from the damage
// alone. The positions follow the node layout the compiler emits for these patterns; if that
// layout moves, they must move with it.
Bytes ProgramOf(std::string_view pattern) {
  const auto compiled = CompileChecked(pattern);
  return Bytes(compiled->Program().begin(), compiled->Program().end());
}

// Overwrites four bytes in place, low byte first, without growing the program, so at + 4 must not
// pass its end. The position is that of the number, not of its node: the next offset of node 6 is
// at 7, behind the opcode byte.
void PutInt(Bytes& program, std::size_t at, std::int32_t value) {
  const Bytes bytes = Ints({value});
  std::copy(bytes.begin(), bytes.end(), program.begin() + static_cast<std::ptrdiff_t>(at));
}

struct TFault {
  const char* base;  // pattern whose program is damaged
  std::function<void(Bytes&)> damage;
  const char* why;   // part of CheckProgram's reason
};

TEST(ProgramCheck, NamesEachFault) {
  // A node at n has its opcode at n, its next offset at n + 1 and its operand from n + 5; offsets
  // count from n. In x(ab)*y node 41 jumps by -28 to 13. An offset of -41 would reach 0, the magic
  // byte, which is no node, and 5 would lead forward, which a JUMP_BACK may not.
  const TFault faults[] = {
      {"a", [](Bytes& p) { p.clear(); }, "the program is empty"},
      {"a", [](Bytes& p) { p[0] = 0; }, "node 0: byte 0 stands where the magic 216 belongs"},
      {"a", [](Bytes& p) { p.resize(1); }, "the program has no nodes"},
      // x(ab)*y: 1 ALT, 6 'x', 13 ALT, 18 OPEN, 23 ALT, 28 'ab', 36 CLOSE, 41 JUMP_BACK, 46 ALT, 51 EMPTY, 56 'y', 63 END
      {"x(ab)*y", [](Bytes& p) { p[6] = 4; }, "node 6: opcode 4 is no opcode"},
      {"x(ab)*y", [](Bytes& p) { p[18] = 39; }, "node 18: opcode 39 is no opcode"},
      {"x(ab)*y", [](Bytes& p) { p[36] = 54; }, "node 36: opcode 54 is no opcode"},
      {"x(ab)*y", [](Bytes& p) { p[36] = 69; }, "node 36: opcode 69 is no opcode"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 7, 1000); }, "node 6: next offset 1000 leads to no node"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 7, 8); }, "node 6: next offset 8 leads to no node"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 7, -5); }, "node 6: next offset -5 leads the wrong way"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 42, 5); }, "node 41: next offset 5 leads the wrong way"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 42, -41); }, "node 41: next offset -41 leads to no node"},
      {"x(ab)*y", [](Bytes& p) { p[1] = 9; }, "node 1: the first node is no opAlt"},
      {"x(ab)*y", [](Bytes& p) { p[63] = 9; }, "node 63: the last node is no opEnd without a next node"},
      {"x(ab)*y", [](Bytes& p) { PutInt(p, 64, -7); }, "node 63: the last node is no opEnd"},
      {"x(ab)*y", [](Bytes& p) { p.pop_back(); }, "node 63: the node header runs past the end"},
      {"abc", [](Bytes& p) { std::fill(p.begin() + 14, p.end(), 'z'); }, "node 6: the text runs past the end"},
      // a+b: 1 ALT, 6 PLUS with its operand at 11, 18 'b', 25 END
      {"a+b", [](Bytes& p) { p[11] = 6; }, "node 6: the operand node (opcode 6) is no simple node"},
      {"a+b", [](Bytes& p) { p[11] = 10; }, "node 6: the operand node (opcode 10) is no simple node"},
      {"a+b", [](Bytes& p) { PutInt(p, 12, 7); }, "node 6: the operand node has a next node"},
      {"a+b", [](Bytes& p) { p[17] = 'b'; }, "node 6: the operand literal holds more than one character"},
      {"a+b", [](Bytes& p) { p.resize(17); }, "node 11: the text runs past the end"},
      {"a+b", [](Bytes& p) { p.resize(13); }, "node 6: the operand node runs past the end"},
      {"[abcd]", [](Bytes& p) { p.resize(20); }, "node 6: the operand runs past the end"},
      // a{2,5}?: 1 ALT, 6 COUNT_LAZY min at 11, max at 15, operand at 19, 26 END
      {"a{2,5}?", [](Bytes& p) { PutInt(p, 11, 6); }, "node 6: counts 6..5 are out of order"},
      {"a{2,5}?", [](Bytes& p) { PutInt(p, 11, -1); }, "node 6: counts -1..5 are out of order"},
      {"a{2,5}?", [](Bytes& p) { PutInt(p, 15, 2147483647); }, "node 6: counts 2..2147483647 are out of order"},
      // (a|b){1,3}: 45 LOOP with min 50, max 54, back offset 58 (-34 -> 11)
      {"(a|b){1,3}", [](Bytes& p) { PutInt(p, 58, 1); }, "node 45: loop back offset 1 leads to no earlier node"},
      {"(a|b){1,3}", [](Bytes& p) { PutInt(p, 58, -33); }, "node 45: loop back offset -33 leads to no earlier node"},
      {"(a|b){1,3}", [](Bytes& p) { PutInt(p, 50, 4); }, "node 45: counts 4..3 are out of order"},
      {"\\1", [](Bytes& p) { p[11] = 0; }, "node 6: back reference to group 0"},
      {"\\1", [](Bytes& p) { p[11] = 10; }, "node 6: back reference to group 10"},
  };
  for (const TFault& fault : faults) {
    Bytes program = ProgramOf(fault.base);
    fault.damage(program);
    SCOPED_TRACE(std::string(fault.base) + ": " + fault.why);
    std::string why;
    EXPECT_FALSE(CheckProgram(program, &why));
    // The search is for a part of the reason, so a row may give just its beginning; the whole
    // reason is printed when the part is missing.
    EXPECT_NE(why.find(fault.why), std::string::npos) << why;
    // A refused program must still give some dump text, even the empty one.
    EXPECT_FALSE(DumpProgram(program).empty());
  }
}

// A wrong magic byte is reported and passed over, because the nodes start at 1 whatever byte 0
// holds. A bad operand ends the dump, so nodes 18 and 25 do not appear.
TEST(ProgramCheck, DumpStopsAtTheFirstUnreadableNode) {
  Bytes program = ProgramOf("a+b");
  program[0] = 7;
  // Position 11 is the operand's opcode, right behind the 5-byte header of node 6; the value 6 is
  // ALT, which a simple repeat cannot hold.
  program[11] = 6;
  EXPECT_EQ(DumpProgram(program),
            "0: BAD MAGIC 7\n"
            "1: ALT -> 25\n"
            "!! node 6: the operand node (opcode 6) is no simple node\n");
  EXPECT_EQ(DumpProgram({}), "!! the program is empty\n");
}

// Every cut and every single-byte change of real programs: the check and the
// dump read nothing outside the buffer, and no cut program passes.
TEST(ProgramCheck, DamagedProgramsAreReadSafely) {
  const char* patterns[] = {"x(ab)*y", "(a|b){1,3}", "a{2,5}?\\1[^abcd]\\d", "(?i)[ab]+c?", "(a*b)+c|$"};
  // In the high byte of a 4-byte number 0x7F makes the value huge and 0xFF makes it negative,
  // which pushes offsets and counts out at both ends.
  const std::uint8_t replacements[] = {0, 1, 6, 7, 8, 10, 18, 24, 27, 40, 68, 0x7F, 0xFF};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    const Bytes program = ProgramOf(pattern);
    // Size 0 is tried too, and the full size is left out because the whole program is valid.
    for (std::size_t size = 0; size < program.size(); ++size) {
      // A copy of its own, not a view, so that the bytes behind the cut are not simply the rest of
      // the intact program.
      const Bytes cut(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(CheckProgram(cut, nullptr)) << "cut at " << size;
      DumpProgram(cut);
    }
    for (std::size_t at = 0; at < program.size(); ++at) {
      for (std::uint8_t value : replacements) {
        Bytes changed = program;
        changed[at] = value;
        // The result is not asserted, since a change can leave a valid program: writing 6 over the
        // ALT opcode at 1 changes nothing. What counts is that both calls return without reading
        // outside the buffer.
        CheckProgram(changed, nullptr);
        DumpProgram(changed);
      }
    }
  }
}

}  // namespace
}  // namespace morvane::test
