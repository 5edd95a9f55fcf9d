// The pattern compiler: turns a pattern text into the byte program of
// Program.h. Private to the engine; TPattern::CompilePattern is its only user,
// and derives the search hints from the program (Analysis.h).
//
// Two passes run the same recursive-descent parser over the text. The sizing
// pass writes nothing and only counts bytes (every node reference it hands out
// is prog::SizingMarker); the emitting pass writes into one buffer of exactly
// that size. Both passes take the same decisions, so an error always stops the
// sizing pass, before anything is allocated. No syntax tree is built: nodes
// are written as the text is read, and a quantifier wraps the atom just
// written by moving it up in the buffer.
//
// Grammar, by routine:
//   ParseReg        choice      := sequence ('|' sequence)*
//   ParseSequence   sequence    := quantified*
//   ParseQuantified quantified  := atom ('*' | '+' | '?' | braces) '?'?
//   ParseAtom       atom        := literal run | escape | set | '.' | '^' | '$'
//                                | '(' choice ')' | '(?#...)' | '(?letters)'
// Recursion only goes through groups, and at most 14 groups may be opened, so
// the parser's depth is bounded by the group limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Vocabulary.h"

namespace morvane {

// What a parse routine tells its caller about the construct it parsed.
enum ParseFlag : int {
  FlagNonEmpty = 1,   // always consumes at least one character
  FlagSimple = 2,     // one simple node: a repeat node can count it directly
  FlagStarStart = 4,  // begins with a repeat, directly or inside a group
};

// What a compilation depends on besides the text.
struct TCompileSettings {
  std::uint32_t modifiers = 0;
  std::string_view space_chars;  // \s
  std::string_view word_chars;   // \w
  std::string_view line_breaks;  // '^' and '$' become line anchors under m when
  bool paired_set = false;       // there are line breaks or a paired separator
  const TCaseTable* flip = nullptr;
};

// The program of a pattern, and the flags of the whole pattern.
struct TCompiled {
  std::vector<std::uint8_t> program;
  int flags = 0;
};

// Compiles text (zero-terminated). parse_pos follows the parse, so that an
// error knows where it stands; raise reports an error by its code (and
// normally throws). Nothing when the compilation failed.
std::optional<TCompiled> CompileProgram(const char* text, const TCompileSettings& settings, const char*& parse_pos,
                                        const std::function<void(std::int32_t)>& raise);

}  // namespace morvane
