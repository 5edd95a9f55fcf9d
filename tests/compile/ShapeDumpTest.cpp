// Quantifier shapes: which repeat nodes each quantifier chooses, and golden
// dumps of the choice and loop shapes with every link.
#include <gtest/gtest.h>

#include "engine/Dump.h"
#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

constexpr std::uint32_t NotGreedy = ModR | ModS;

TEST(Shape, QuantifierChoosesItsNodes) {
  const struct {
    const char* pattern;
    std::uint32_t modifiers;
    const char* nodes;
  } cases[] = {
      // Simple operands: the compact repeat nodes.
      {"a*", Defaults, R"(STAR | > LITERAL "a")"},
      {"a+", Defaults, R"(PLUS | > LITERAL "a")"},
      {"a?", Defaults, R"(ALT | LITERAL "a" | ALT | EMPTY)"},
      {"a{2,5}", Defaults, R"(COUNT {2,5} | > LITERAL "a")"},
      {"a{3}", Defaults, R"(COUNT {3,3} | > LITERAL "a")"},
      {"a{3,}", Defaults, R"(COUNT {3,} | > LITERAL "a")"},
      {"a{00000007}", Defaults, R"(COUNT {7,7} | > LITERAL "a")"},
      {"a{99999999}", Defaults, R"(COUNT {99999999,99999999} | > LITERAL "a")"},
      {"a{0}b", Defaults, R"(COUNT {0,0} | > LITERAL "a" | LITERAL "b")"},
      {"a*?", Defaults, R"(STAR_LAZY | > LITERAL "a")"},
      {"a+?", Defaults, R"(PLUS_LAZY | > LITERAL "a")"},
      {"a??", Defaults, R"(COUNT_LAZY {0,1} | > LITERAL "a")"},
      {"a{2,5}?", Defaults, R"(COUNT_LAZY {2,5} | > LITERAL "a")"},
      // Without g every quantifier is lazy; a '?' suffix changes nothing.
      {"a*", NotGreedy, R"(STAR_LAZY | > LITERAL "a")"},
      {"a+?", NotGreedy, R"(PLUS_LAZY | > LITERAL "a")"},
      {"a?", NotGreedy, R"(COUNT_LAZY {0,1} | > LITERAL "a")"},
      {"a{2,5}", NotGreedy, R"(COUNT_LAZY {2,5} | > LITERAL "a")"},
      // Every simple node kind.
      {"[ab]*\\d+\\D?.{2}\\1*\\w+[abcd]*[^ab]+", Defaults,
       R"(STAR | > ONE_OF3 "abb" | PLUS | > DIGIT | ALT | NON_DIGIT | ALT | EMPTY | COUNT {2,2} | > ANY | )"
       R"(STAR | > BACKREF 1 | PLUS | > CHARSET [0-9A-Z_a-z] | STAR | > CHARSET [a-d] | PLUS | > NONE_OF3 "abb")"},
      {"a*", Defaults | ModI, R"(STAR | > LITERAL_CI "a")"},
      {"\\x00*", Defaults, R"(STAR | > LITERAL "")"},
      // Complex operands: lazy ones and braces become counted loops.
      {"(ab)*?", Defaults, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP_LAZY {0,} back 11)"},
      {"(ab)+?", Defaults, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP_LAZY {1,} back 11)"},
      {"(ab)??", Defaults, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP_LAZY {0,1} back 11)"},
      {"(ab){2,}", Defaults, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP {2,} back 11)"},
      {"(ab){2,3}?", Defaults, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP_LAZY {2,3} back 11)"},
      {"(ab)*", NotGreedy, R"(LOOP_ENTRY | OPEN 1 | ALT | LITERAL "ab" | CLOSE 1 | LOOP_LAZY {0,} back 11)"},
      {"ab{2}", Defaults, R"(LITERAL "a" | COUNT {2,2} | > LITERAL "b")"},
      // Operands that are one node but not simple.
      {".+", ModR | ModG, "ANY_NOT_BREAK | ALT | JUMP_BACK | ALT | EMPTY"},
      {"^?", Defaults, "ALT | INPUT_START | ALT | EMPTY"},
      {"^??", Defaults, "LOOP_ENTRY | INPUT_START | LOOP_LAZY {0,1} back 11"},
      {"(?i)?", Defaults, "ALT | COMMENT | ALT | EMPTY"},
      {"(a|)?", Defaults, "ALT | OPEN 1 | ALT | LITERAL \"a\" | ALT | EMPTY | CLOSE 1 | ALT | EMPTY"},
      {"(a{1,3})*", Defaults,
       R"(ALT | OPEN 1 | ALT | COUNT {1,3} | > LITERAL "a" | CLOSE 1 | JUMP_BACK | ALT | EMPTY)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " modifiers " + std::to_string(c.modifiers));
    EXPECT_EQ(NodeList(c.pattern, c.modifiers), c.nodes);
  }
}

TEST(Shape, GoldenDumps) {
  const struct {
    const char* pattern;
    std::uint32_t modifiers;
    const char* dump;
  } cases[] = {
      // Star shape: A1 [X -> J -> A1] -> A2 [E] -> E.
      {"(ab)*", Defaults, R"(0: MAGIC
1: ALT -> 49
6: ALT -> 39
11: OPEN 1 -> 16
16: ALT -> 29
21: LITERAL "ab" -> 29
29: CLOSE 1 -> 34
34: JUMP_BACK -> 6
39: ALT -> 44
44: EMPTY -> 49
49: END
)"},
      // Plus shape: X -> A2 [J -> X] -> A3 [E] -> E, then the next piece.
      {"(a*b)+c", Defaults, R"(0: MAGIC
1: ALT -> 67
6: OPEN 1 -> 11
11: ALT -> 35
16: STAR -> 28
  21: LITERAL "a"
28: LITERAL "b" -> 35
35: CLOSE 1 -> 40
40: ALT -> 50
45: JUMP_BACK -> 6
50: ALT -> 55
55: EMPTY -> 60
60: LITERAL "c" -> 67
67: END
)"},
      // Option shape: A1 [X -> E] -> A2 [E] -> E; every alternative of the
      // group leads to its close.
      {"(a|bc)?d", Defaults, R"(0: MAGIC
1: ALT -> 63
6: ALT -> 46
11: OPEN 1 -> 16
16: ALT -> 28
21: LITERAL "a" -> 41
28: ALT -> 41
33: LITERAL "bc" -> 41
41: CLOSE 1 -> 51
46: ALT -> 51
51: EMPTY -> 56
56: LITERAL "d" -> 63
63: END
)"},
      {"a?", Defaults, R"(0: MAGIC
1: ALT -> 28
6: ALT -> 18
11: LITERAL "a" -> 23
18: ALT -> 23
23: EMPTY -> 28
28: END
)"},
      // The star shape over a one-node operand that is not simple.
      {".*", ModR | ModG, R"(0: MAGIC
1: ALT -> 31
6: ALT -> 21
11: ANY_NOT_BREAK -> 16
16: JUMP_BACK -> 6
21: ALT -> 26
26: EMPTY -> 31
31: END
)"},
      // A counted loop: entry -> loop, body -> loop, loop back to the body.
      {"(ab){0}x", Defaults, R"(0: MAGIC
1: ALT -> 58
6: LOOP_ENTRY -> 34
11: OPEN 1 -> 16
16: ALT -> 29
21: LITERAL "ab" -> 29
29: CLOSE 1 -> 34
34: LOOP {0,0} back 11 -> 51
51: LITERAL "x" -> 58
58: END
)"},
      {"(ab)??", Defaults, R"(0: MAGIC
1: ALT -> 51
6: LOOP_ENTRY -> 34
11: OPEN 1 -> 16
16: ALT -> 29
21: LITERAL "ab" -> 29
29: CLOSE 1 -> 34
34: LOOP_LAZY {0,1} back 11 -> 51
51: END
)"},
      {"\\d{3,}?", Defaults, R"(0: MAGIC
1: ALT -> 24
6: COUNT_LAZY {3,} -> 24
  19: DIGIT
24: END
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(DumpProgram(CompileChecked(c.pattern, c.modifiers)->Program()), c.dump);
  }
}

}  // namespace
}  // namespace morvane::test
