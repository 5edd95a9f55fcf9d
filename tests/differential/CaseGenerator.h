// Random patterns and subjects drawn only from the constructs that mean the
// same in TPattern and in PCRE2, each written once for either engine.
//
// Left out, or written differently for PCRE2, because the two engines differ:
// - '$' and '\Z' match only at the very end of the subject here (outside
//   multi-line mode): PCRE2 gets PCRE2_DOLLAR_ENDONLY, and '\z' for '\Z'.
// - '\s' and '\w' stand for their lists (" \t\n\r\f", "[0-9A-Za-z_]"), '\d'
//   for "[0-9]"; PCRE2 gets the lists themselves (its '\s' also has VT).
// - '.' matches everything unless s is off: s is on by default here, PCRE2
//   gets PCRE2_DOTALL when it is on.
// - Line separators: the defaults (CR and LF, paired CR LF), PCRE2 with
//   PCRE2_NEWLINE_ANYCRLF and PCRE2_ALT_CIRCUMFLEX ('^' also after a final
//   separator, as here). In multi-line mode subjects never hold CR directly
//   before LF: PCRE2 finds a line end between the two ('$' on "a\r\nb" at
//   1 and 2), TPattern only before the pair.
// - No loop over an operand that can match empty: '*', '+' and braces repeat
//   a group only when its every pass consumes, so no back reference to a
//   group that may capture empty text sits in such a loop.
// - Back references only to groups closed earlier in the pattern, and only
//   \1..\9 (PCRE2 gets \g{n}); one to a group that the path did not set
//   fails in both.
// - No '{' as a literal, no "{,n}": which braces count differs by version.
// - No group under braces with a maximum of 0: PCRE2 10.42 then takes an
//   alternative inside the group that starts with '^', '\A' or '.*' as if
//   it anchored the whole pattern, and finds nothing in '(b|^x){0}c' on
//   "aac" (10 of 10.2 million cases, all of this kind).
// - No quantifier on anchors, comments or inline modifier groups.
// - Inline modifiers only for i, s and g; '(?g)' has no PCRE2 form, so each
//   quantifier is written lazy or greedy as it is meant. No inline m or x (the
//   first-character set follows the object's m), no inline r.
// - No empty pattern: an empty Expression is no pattern here (error 1003).
// - No zero character in patterns: here it is an empty literal that matches at
//   the end of the subject, there a character.
// - Case-insensitive cases use only characters whose case both agree on:
//   ASCII and the high characters without case, in patterns and subjects
//   (PCRE2's default tables know no code page 1251).
// - Extended mode: white space and '#' comments only between atoms, never
//   before a quantifier; form feed and vertical tab never as white space.
// - The bracket ranges а-я, А-Я and а-Я under r also hold ё and Ё: PCRE2 gets
//   them added.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace morvane::differential {

struct TCase {
  std::string ours;             // the pattern for TPattern
  std::uint32_t our_bits = 14;  // its modifier bits
  std::string pcre;             // the same pattern for PCRE2
  std::uint32_t pcre_options = 0;
  std::string subject;
};

// Draws cases; the same seed gives the same cases on every machine.
class TCaseGenerator {
 public:
  explicit TCaseGenerator(std::uint64_t seed) : random_(seed) {}
  TCase Next();

 private:
  std::mt19937_64 random_;
};

}  // namespace morvane::differential
