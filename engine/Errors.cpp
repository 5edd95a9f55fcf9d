// The message table of the engine's error codes.
#include "engine/Errors.h"

namespace morvane::err {

// Turns an error code into fixed English text with a single switch, keeping no state and
// allocating nothing. Each result views a string literal, so it stays valid for the whole run and
// callers may keep it without copying. The parameter is a plain integer rather than Code, so every
// value is accepted, and a compiler has no enum to check the cases against: an enumerator added to
// Errors.h without a case here still builds and quietly reads "Unknown error".
std::string_view Message(std::int32_t code) {
  switch (code) {
    case NoErrors: return "No errors";
    case NullArgument: return "TPattern(comp): Null Argument";
    case RegexpTooBig: return "TPattern(comp): Regexp Too Big";
    case TooManyGroups: return "TPattern(comp): ParseReg Too Many ()";
    case UnmatchedOpen: return "TPattern(comp): ParseReg Unmatched ()";
    // Shares its text with UnmatchedOpen, so only the number tells the two apart: "(a" ends inside
    // a group and gives 103, while "a)" closes one that was never opened and gives 104.
    case UnmatchedClose: return "TPattern(comp): ParseReg Unmatched ()";
    case JunkOnEnd: return "TPattern(comp): ParseReg Junk On End";
    case OperandCouldBeEmpty: return "TPattern(comp): *+ Operand Could Be Empty";
    case NestedQuantifier: return "TPattern(comp): Nested *?+";
    case BadHexDigit: return "TPattern(comp): Bad Hex Digit";
    case InvalidRange: return "TPattern(comp): Invalid [] Range";
    // The doubled backslash is C++ escaping; the message itself ends in a single one.
    case SetTrailingBackslash: return "TPattern(comp): Parse Atom Trailing \\";
    case NoHexCode: return "TPattern(comp): No Hex Code After \\x";
    case HexCodeTooBig: return "TPattern(comp): Hex Code After \\x Is Too Big";
    case UnmatchedBracket: return "TPattern(comp): Unmatched []";
    case InternalUrp: return "TPattern(comp): Internal Urp";
    case QuantifierFollowsNothing: return "TPattern(comp): ?+*{ Follows Nothing";
    case TrailingBackslash: return "TPattern(comp): Trailing \\";
    case InternalDisaster: return "TPattern(comp): RarseAtom Internal Disaster";
    case BracesArgumentTooBig: return "TPattern(comp): BRACES Argument Too Big";
    case BracesMinAboveMax: return "TPattern(comp): BRACE Min Param Greater then Max";
    case UnclosedComment: return "TPattern(comp): Unclosed (?#Comment)";
    case ComplexBracesUnsupported:
      return "TPattern(comp): Braces And Non-Greedy Operators On Complex Operands Are Not Supported";
    case UnrecognizedModifier: return "TPattern(comp): Urecognized Modifier";
    case BadPairedSeparator:
      return "TPattern(comp): LinePairedSeparator must countain two different chars or no chars at all";
    // From here the codes are 1000 and above, so RaiseError adds no position to these texts. The
    // number decides that, not the "(comp)" or "(exec)" written in the message.
    case RepeatInappropriate: return "TPattern(exec): RegRepeat Called Inappropriately";
    case MemoryCorruption: return "TPattern(exec): MatchPrim Memory Corruption";
    case CorruptedPointers: return "TPattern(exec): MatchPrim Corrupted Pointers";
    case NoExpression: return "TPattern(exec): Not Assigned Expression Property";
    case CorruptedProgram: return "TPattern(exec): Corrupted Program";
    case NoInputString: return "TPattern(exec): No Input String Specified";
    case OffsetBelowOne: return "TPattern(exec): Offset Must Be Greater Then 0";
    case ExecNextWithoutExec: return "TPattern(exec): ExecNext Without Exec[Pos]";
    case GetInputWithoutInput: return "TPattern(exec): GetInputString Without InputString";
    case DumpCorruptedOpcode: return "TPattern(dump): Corrupted Opcode";
    case LoopStackExceeded: return "TPattern(exec): Loop Stack Exceeded";
    case LoopWithoutEntry: return "TPattern(exec): Loop Without LoopEntry !";
    case BacktrackStackExhausted: return "TPattern(exec): Backtrack Stack Exhausted";
    case MatchLimitExceeded: return "TPattern(exec): Match Limit Exceeded";
    case NeedsBacktracking: return "TPattern(exec): Pattern Needs The Backtracking Matcher";
    case SearchStepLimitExceeded: return "TPattern(exec): Search Step Limit Exceeded";
    case SearchCancelled: return "TPattern(exec): Search Cancelled";
    case BadPcodeImported: return "TPattern(misc): Bad p-code imported";
    // Catches BadModifierNumber (1013), which has no case above, along with negative values and
    // gaps in the numbering such as 117 or 1012.
    default: return "Unknown error";
  }
}

}  // namespace morvane::err
