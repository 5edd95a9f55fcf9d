// The words that every part of the engine and its users share: modifier
// bits and letters, sets of bytes, and a case inversion as a table. The
// public header (Pattern.h) builds on them; the engine's own headers include
// this one, never the public one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane {

// The bits of a modifier set (ModifierBits). Modifier number k (ModifierOn)
// is bit 1 << (k - 1), and its letter is ModifierLetters[k - 1].
inline constexpr std::uint32_t ModCaseless = 1;    // i: letters match either case
inline constexpr std::uint32_t ModRussian = 2;     // r: а-я, А-Я and а-Я are the whole Russian alphabets
inline constexpr std::uint32_t ModDotAll = 4;      // s: '.' matches line breaks too
inline constexpr std::uint32_t ModGreedy = 8;      // g: quantifiers are greedy unless '?' follows
inline constexpr std::uint32_t ModMultiLine = 16;  // m: '^' and '$' match at line breaks
inline constexpr std::uint32_t ModExtended = 32;   // x: white space and '#' comments in the pattern are skipped
inline constexpr std::string_view ModifierLetters = "irsgmx";
inline constexpr int ModifierCount = 6;
// What a new object starts with: r, s and g.
inline constexpr std::uint32_t DefaultModifierBits = ModRussian | ModDotAll | ModGreedy;
// Switches the modifiers named by letters ("i", "-s", "ig-m") in bits:
// letters before a '-' on, after it off, case not counting. False, with bits
// as far as they got, at a letter that names no modifier.
bool ApplyModifierLetters(std::string_view letters, std::uint32_t& bits);

// A set of bytes (FirstChars, and the set operands of the program): byte c
// is bit c % 8 of byte c / 8.
using TCharSet = std::array<std::uint8_t, 32>;
inline bool InSet(const std::uint8_t* set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }
inline bool InSet(const TCharSet& set, unsigned char c) { return InSet(set.data(), c); }
inline void AddToSet(TCharSet& set, unsigned char c) { set[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }

// A case inversion as a table: the partner of byte c is table[c].
using TCaseTable = std::array<unsigned char, 256>;

}  // namespace morvane
