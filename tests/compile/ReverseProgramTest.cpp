// The program read backward (ReverseProgram.h), by golden dumps: sequences
// last first, texts from their last byte, each shape laid out as the
// compiler lays it out, group marks dropped.
#include <gtest/gtest.h>

#include "engine/Dump.h"
#include "engine/ReverseProgram.h"
#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

TEST(ReverseProgram, GoldenDumps) {
  const struct {
    const char* pattern;
    const char* dump;
  } cases[] = {
      // a choice: its alternatives in order, then an opEmpty that no chain reads on into
      {"ab|c",
       "0: MAGIC\n"
       "1: ALT -> 14\n"
       "6: LITERAL \"ba\" -> 26\n"
       "14: ALT -> 26\n"
       "19: LITERAL \"c\" -> 26\n"
       "26: EMPTY -> 31\n"
       "31: END\n"},
      // '*': A1 [X -> J -> A1] -> A2 [E] -> E, between the texts swapped
      {"x(ab)*y",
       "0: MAGIC\n"
       "1: LITERAL \"y\" -> 8\n"
       "8: ALT -> 26\n"
       "13: LITERAL \"ba\" -> 21\n"
       "21: JUMP_BACK -> 8\n"
       "26: ALT -> 31\n"
       "31: EMPTY -> 36\n"
       "36: LITERAL \"x\" -> 43\n"
       "43: END\n"},
      // a counted loop keeps its counts, its body right after the entry
      {"(a|b){1,3}c",
       "0: MAGIC\n"
       "1: LITERAL \"c\" -> 8\n"
       "8: LOOP_ENTRY -> 42\n"
       "13: ALT -> 25\n"
       "18: LITERAL \"a\" -> 37\n"
       "25: ALT -> 37\n"
       "30: LITERAL \"b\" -> 37\n"
       "37: EMPTY -> 42\n"
       "42: LOOP {1,3} back 13 -> 59\n"
       "59: END\n"},
      // '+': an opEmpty in front, so that the jump back does not land on an opAlt
      {"(ab)+c",
       "0: MAGIC\n"
       "1: LITERAL \"c\" -> 8\n"
       "8: EMPTY -> 13\n"
       "13: LITERAL \"ba\" -> 21\n"
       "21: ALT -> 31\n"
       "26: JUMP_BACK -> 8\n"
       "31: ALT -> 36\n"
       "36: EMPTY -> 41\n"
       "41: END\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(DumpProgram(ReverseProgram(CompileChecked(c.pattern, Defaults)->Program())), c.dump);
  }
}

}  // namespace
}  // namespace morvane::test
