// Worked programs: whole compiled programs byte for byte, with the search
// hints derived from them.
#include <gtest/gtest.h>

#include "engine/Program.h"
#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

using namespace prog;

struct TWorked {
  std::string pattern;
  std::uint32_t modifiers;
  Bytes program;
  unsigned char start_char;
  bool anchored;
  std::string must_text;
};

Bytes MapOf(std::string_view members) {
  const CharSet set = Chars(members);
  return Bytes(set.begin(), set.end());
}

const std::vector<TWorked>& WorkedPrograms() {
  static const std::vector<TWorked> table = {
      // The empty pattern (a stored text that ends at once): one empty alternative.
      {std::string("\0", 1), Defaults,
       Assemble({{1, opAlt, 11}, {6, opEmpty, 11}, {11, opEnd, 0}}), 0, false, ""},
      // Two alternatives, in the raw bytes: no hint is set.
      {"ab|c", Defaults,
       {0xD8, 0x06, 0x0D, 0x00, 0x00, 0x00, 0x08, 0x14, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00, 0x06, 0x0C,
        0x00, 0x00, 0x00, 0x08, 0x07, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       0, false, ""},
      // A simple repeat holds its operand node; the text after it is a must.
      {"a+b", Defaults,
       Assemble({{1, opAlt, 25},
                 {6, opPlus, 18, OperandNode(opLiteral, Text("a"))},
                 {18, opLiteral, 25, Text("b")},
                 {25, opEnd, 0}}),
       0, false, "b"},
      // The star shape on a group; the first piece is no repeat, so no must.
      {"x(ab)*y", Defaults,
       Assemble({{1, opAlt, 63},
                 {6, opLiteral, 13, Text("x")},
                 {13, opAlt, 46},
                 {18, 40, 23},
                 {23, opAlt, 36},
                 {28, opLiteral, 36, Text("ab")},
                 {36, 55, 41},
                 {41, opJumpBack, 13},
                 {46, opAlt, 51},
                 {51, opEmpty, 56},
                 {56, opLiteral, 63, Text("y")},
                 {63, opEnd, 0}}),
       'x', false, ""},
      // A counted loop over a group of two alternatives.
      {"(a|b){1,3}", Defaults,
       Assemble({{1, opAlt, 62},
                 {6, opLoopEntry, 45},
                 {11, OpOpen(1), 16},
                 {16, opAlt, 28},
                 {21, opLiteral, 40, Text("a")},
                 {28, opAlt, 40},
                 {33, opLiteral, 40, Text("b")},
                 {40, OpClose(1), 45},
                 {45, opLoop, 62, Ints({1, 3, -34})},
                 {62, opEnd, 0}}),
       0, false, ""},
      // A lazy count on a simple operand.
      {"a{2,5}?", Defaults,
       Assemble({{1, opAlt, 26},
                 {6, opCountLazy, 26, Join({Ints({2, 5}), OperandNode(opLiteral, Text("a"))})},
                 {26, opEnd, 0}}),
       0, false, ""},
      // Of two musts of equal length the later one wins.
      {"x*ab.cd", Defaults,
       Assemble({{1, opAlt, 39},
                 {6, opStar, 18, OperandNode(opLiteral, Text("x"))},
                 {18, opLiteral, 26, Text("ab")},
                 {26, opAnyChar, 31},
                 {31, opLiteral, 39, Text("cd")},
                 {39, opEnd, 0}}),
       0, false, "cd"},
      {"^abc", Defaults,
       Assemble({{1, opAlt, 20}, {6, opInputStart, 11}, {11, opLiteral, 20, Text("abc")}, {20, opEnd, 0}}),
       0, true, ""},
      {"abc", Defaults, Assemble({{1, opAlt, 15}, {6, opLiteral, 15, Text("abc")}, {15, opEnd, 0}}), 'a',
       false, ""},
      // Under i the literal is stored as written, and gives no start character.
      {"abc", Defaults | ModI,
       Assemble({{1, opAlt, 15}, {6, opLiteralCI, 15, Text("abc")}, {15, opEnd, 0}}), 0, false, ""},
      // Three members are listed, four make a map.
      {"[abc]", Defaults, Assemble({{1, opAlt, 14}, {6, opOneOf3, 14, Bytes{'a', 'b', 'c'}}, {14, opEnd, 0}}),
       0, false, ""},
      {"[abcd]", Defaults, Assemble({{1, opAlt, 43}, {6, opCharSet, 43, MapOf("abcd")}, {43, opEnd, 0}}), 0,
       false, ""},
  };
  return table;
}

TEST(WorkedProgram, CompilesByteForByteWithItsHints) {
  for (const TWorked& worked : WorkedPrograms()) {
    SCOPED_TRACE(Printable(worked.pattern) + " modifiers " + std::to_string(worked.modifiers));
    const auto compiled = CompileChecked(worked.pattern, worked.modifiers);
    const auto program = compiled->Program();
    EXPECT_EQ(Bytes(program.begin(), program.end()), worked.program);
    EXPECT_EQ(compiled->StartChar(), worked.start_char);
    EXPECT_EQ(compiled->Anchored(), worked.anchored);
    EXPECT_EQ(compiled->MustText(), worked.must_text);
    EXPECT_EQ(compiled->MustLength(), static_cast<std::int32_t>(worked.must_text.size()));
  }
}

// Which literal becomes the must, and when none is looked for.
TEST(WorkedProgram, MustTextIsTheLongestLiteralOnTheMainChain) {
  const struct {
    const char* pattern;
    const char* must_text;
  } cases[] = {
      {"a*bcd", "bcd"},
      {"a*bcd.ef", "bcd"},      // the first literal is taken, a shorter later one is not
      {"a*b.cde", "cde"},       // a longer later text wins
      {"(ab)*cd", "cd"},        // the group's alternatives are never entered
      {"(ab)+c", "c"},          // nor the body of a plus shape
      {"a{2}bc(de|f)gh", "gh"}, // texts inside alternatives are not in every match
      {"(a*bc)d", "d"},         // a group that starts with a repeat counts; its inside is not entered
      {"abc*", ""},             // the first piece is no repeat: no must is looked for
      {"a*b|c", ""},            // two alternatives: no hint at all
      {"a*(?i)bc", ""},         // texts that ignore case are never taken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto compiled = CompileChecked(c.pattern);
    EXPECT_EQ(compiled->MustText(), c.must_text);
  }
}

}  // namespace
}  // namespace morvane::test
