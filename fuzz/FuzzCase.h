// One fuzz input read as a case: the settings of a TPattern, a pattern and
// (for the match target) a subject. See Harness.h for what each target does
// with it.
//
// Input layout, byte by byte (a short input simply reads as zeros):
//   [0]  modifier bits: the low 6 bits are i r s g m x; bit 6 adds bit 31,
//        which no modifier uses and every part must ignore
//   [1]  options: bits 0-1 the paired separator (0 default, 1 two bytes follow,
//        2 none, 3 a text of 0..3 bytes follows, which may be refused);
//        bit 2 SpaceCharList, bit 3 WordCharList, bit 4 LineBreakList, each a
//        length byte (mod 16) and that many bytes; bits 5-7 the case
//        inversion (see TFlipKind), whose key byte follows when it needs one
//   then the pattern: the rest of the input, or for the match target the
//   bytes up to the first zero, the subject being everything after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/Pattern.h"

namespace morvane::fuzz {

using Bytes = std::span<const std::uint8_t>;

// Case inversions a caller may hand the engine; the odd ones must not break
// it either (an inversion need not be its own inverse, and may even give 0).
enum class TFlipKind : std::uint8_t {
  Default = 0,   // never set: FlipCase
  Identity = 1,  // no character has case
  Xor = 2,       // c ^ key
  Constant = 3,  // every character to key, 0 included
  Add = 4,       // c + key, wrapping
  Wrapped = 5,   // FlipCase, but through SetCaseFlip
  Subtract = 6,  // c - key, wrapping
  Reset = 7,     // SetCaseFlip(nullptr): back to the default
};

struct TFuzzCase {
  std::uint32_t modifier_bits = 0;
  int paired_mode = 0;
  std::string paired;  // modes 1 and 3
  bool set_space = false, set_word = false, set_breaks = false;
  std::string space, word, breaks;
  TFlipKind flip = TFlipKind::Default;
  std::uint8_t flip_key = 0;
  std::string pattern;
  std::string subject;
};

// The case inversion of a kind (nullptr for Default and Reset).
TPattern::CaseFlipFn MakeFlip(TFlipKind kind, std::uint8_t key);

// Reads a case; with_subject splits pattern and subject at the first zero.
TFuzzCase ReadCase(Bytes input, bool with_subject);

// Puts the settings of a case into a fresh object (the pattern too). A paired
// separator that the object refuses (error 128) leaves the previous one, as
// documented; every other error passes out.
void ApplySettings(const TFuzzCase& c, TPattern& pattern);

// The case as C-escaped text, for a report.
std::string Describe(const TFuzzCase& c);

// The bytes of text with C escapes for everything but printable ASCII.
std::string Escaped(std::string_view text);

}  // namespace morvane::fuzz
