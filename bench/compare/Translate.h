// Translation of a pattern in the engine's own syntax into the nearest exact
// equivalent for another engine, so that all engines can be asked the same
// question.
//
// Meaning kept: the object's modifiers and the inline modifier groups as the
// engine applies them (case, dot, greediness, extended mode, Russian ranges);
// '\d' '\s' '\w' and every bracket set become explicit byte sets, folded for
// case exactly as the engine folds them; '$' and '\Z' mean the very end of the
// subject. The subjects carry no zero byte (pages are cut at their first one),
// so sets need not say whether they match it.
//
// What the translation expects of the engine that runs it:
// - PCRE2, RE2 and Boost.Regex compile with dot matching every character
//   (PCRE2_DOTALL, set_dot_nl, mod_s); a dot that must not match line breaks is
//   written as a set;
// - RE2 runs in Latin-1 mode, the others on plain bytes, without UTF;
// - ECMAScript (std::regex) has no inline modifiers: a pattern is translated
//   only when case matters nowhere or everywhere alike, and `caseless` says
//   which.
// A construct without an exact equivalent in the dialect (back references in
// RE2, a case-insensitive set that the dialect would fold differently, line
// anchors under modifier m, and so on) raises EUntranslatable.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Pattern.h"

namespace morvane::bench {

enum class TDialect { Pcre2, Re2, Boost, Ecma };

class EUntranslatable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TTranslation {
  std::string text;
  bool caseless = false;  // Ecma only: compile with icase
  int groups = 0;         // capturing groups, numbered as in the original
};

// The engine's case inversion (TPattern::FlipCase), passed in so that the
// translation does not depend on the engine library.
using TCaseFlip = unsigned char (*)(unsigned char);

// modifiers: those of a new pattern object unless given.
TTranslation Translate(std::string_view pattern, TDialect dialect, TCaseFlip flip,
                       std::uint32_t modifiers = DefaultModifierBits);

}  // namespace morvane::bench
