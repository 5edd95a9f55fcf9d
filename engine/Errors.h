// Error codes of the engine, each beside its message. Compile errors (below
// 1000) get " (pos N)" appended by TPattern::RaiseError; the rest stand alone.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::err {

enum Code : std::int32_t {
  NoErrors = 0,
  NullArgument = 100,
  RegexpTooBig = 101,             // the pattern or its program passes the 32-bit offsets
  TooManyGroups = 102,
  UnmatchedOpen = 103,            // the pattern ends inside a group
  UnmatchedClose = 104,           // a ')' outside any group
  JunkOnEnd = 105,                // never raised: the top level ends only at the end or ')'
  OperandCouldBeEmpty = 106,
  NestedQuantifier = 107,
  BadHexDigit = 108,
  InvalidRange = 109,
  SetTrailingBackslash = 110,
  NoHexCode = 111,
  HexCodeTooBig = 112,
  UnmatchedBracket = 113,
  InternalUrp = 114,
  QuantifierFollowsNothing = 115,
  TrailingBackslash = 116,
  InternalDisaster = 119,
  BracesArgumentTooBig = 122,
  BracesMinAboveMax = 124,
  UnclosedComment = 125,
  ComplexBracesUnsupported = 126, // never raised: every quantifier is supported
  UnrecognizedModifier = 127,
  BadPairedSeparator = 128,

  RepeatInappropriate = 1000,
  MemoryCorruption = 1001,
  CorruptedPointers = 1002,
  NoExpression = 1003,
  CorruptedProgram = 1004,
  NoInputString = 1005,
  OffsetBelowOne = 1006,
  ExecNextWithoutExec = 1007,
  GetInputWithoutInput = 1008,    // never raised
  DumpCorruptedOpcode = 1011,     // never raised
  BadModifierNumber = 1013,       // has no message of its own: "Unknown error"
  LoopStackExceeded = 1014,
  LoopWithoutEntry = 1015,
  BacktrackStackExhausted = 1016, // backtracking state would pass BacktrackMemoryLimit
  MatchLimitExceeded = 1017,      // one attempt passed MatchLimit node visits
  NeedsBacktracking = 1018,       // SearchPath() is Linear and the linear matcher cannot take the pattern
  SearchStepLimitExceeded = 1019, // one Exec, ExecPos or ExecNext passed SearchStepLimit steps
  SearchCancelled = 1020,         // the flag given to SetCancelFlag was set when the search looked
  BadPcodeImported = 2000,        // never raised
};

// Codes below this are compile errors and carry the position suffix.
constexpr std::int32_t FirstExecCode = 1000;

// The message of a code, or "Unknown error".
std::string_view Message(std::int32_t code);

}  // namespace morvane::err
