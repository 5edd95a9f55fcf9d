// The engine's error messages as users see them, written out once for the
// tests that check texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace morvane::test {

inline const std::map<std::int32_t, std::string>& ExpectedMessages() {
  static const std::map<std::int32_t, std::string> messages = {
      {0, "No errors"},
      {100, "TPattern(comp): Null Argument"},
      {101, "TPattern(comp): Regexp Too Big"},
      {102, "TPattern(comp): ParseReg Too Many ()"},
      {103, "TPattern(comp): ParseReg Unmatched ()"},
      {104, "TPattern(comp): ParseReg Unmatched ()"},
      {105, "TPattern(comp): ParseReg Junk On End"},
      {106, "TPattern(comp): *+ Operand Could Be Empty"},
      {107, "TPattern(comp): Nested *?+"},
      {108, "TPattern(comp): Bad Hex Digit"},
      {109, "TPattern(comp): Invalid [] Range"},
      {110, "TPattern(comp): Parse Atom Trailing \\"},
      {111, "TPattern(comp): No Hex Code After \\x"},
      {112, "TPattern(comp): Hex Code After \\x Is Too Big"},
      {113, "TPattern(comp): Unmatched []"},
      {114, "TPattern(comp): Internal Urp"},
      {115, "TPattern(comp): ?+*{ Follows Nothing"},
      {116, "TPattern(comp): Trailing \\"},
      {119, "TPattern(comp): RarseAtom Internal Disaster"},
      {122, "TPattern(comp): BRACES Argument Too Big"},
      {124, "TPattern(comp): BRACE Min Param Greater then Max"},
      {125, "TPattern(comp): Unclosed (?#Comment)"},
      {126, "TPattern(comp): Braces And Non-Greedy Operators On Complex Operands Are Not Supported"},
      {127, "TPattern(comp): Urecognized Modifier"},
      {128, "TPattern(comp): LinePairedSeparator must countain two different chars or no chars at all"},
      {1000, "TPattern(exec): RegRepeat Called Inappropriately"},
      {1001, "TPattern(exec): MatchPrim Memory Corruption"},
      {1002, "TPattern(exec): MatchPrim Corrupted Pointers"},
      {1003, "TPattern(exec): Not Assigned Expression Property"},
      {1004, "TPattern(exec): Corrupted Program"},
      {1005, "TPattern(exec): No Input String Specified"},
      {1006, "TPattern(exec): Offset Must Be Greater Then 0"},
      {1007, "TPattern(exec): ExecNext Without Exec[Pos]"},
      {1008, "TPattern(exec): GetInputString Without InputString"},
      {1011, "TPattern(dump): Corrupted Opcode"},
      {1014, "TPattern(exec): Loop Stack Exceeded"},
      {1015, "TPattern(exec): Loop Without LoopEntry !"},
      {1016, "TPattern(exec): Backtrack Stack Exhausted"},
      {1017, "TPattern(exec): Match Limit Exceeded"},
      {1018, "TPattern(exec): Pattern Needs The Backtracking Matcher"},
      {1019, "TPattern(exec): Search Step Limit Exceeded"},
      {1020, "TPattern(exec): Search Cancelled"},
      {2000, "TPattern(misc): Bad p-code imported"},
  };
  return messages;
}

}  // namespace morvane::test
