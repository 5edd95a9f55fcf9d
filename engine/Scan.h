// Byte scanners behind the search: each finds the first position in [from, to)
// whose bytes could start a match, many bytes at a time where the processor
// allows (SSE2 on x86-64, AVX2 where the processor has it, chosen at start-up;
// a plain loop elsewhere). Every scanner returns `to` when nothing is found and
// never reads at or past `to`. Beside them: finding a subject's end (and
// copying it), the run counter of a byte class, and how often each byte
// stands in pages. Fingerprint.h scans for several classes at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Vocabulary.h"

namespace morvane::scan {

using Byte = unsigned char;

// A byte equal to one of `count` (1 to 3) bytes.
const Byte* FindAnyOf(const Byte* from, const Byte* to, const Byte* bytes, int count);

// A byte in lo..hi.
const Byte* FindInRange(const Byte* from, const Byte* to, Byte lo, Byte hi);

// A byte whose bit is set in `set` (bit c%8 of byte c/8).
const Byte* FindInSet(const Byte* from, const Byte* to, const TCharSet& set);

// A position p with p[0] in {a0, a1} and p[gap] in {b0, b1}, p + gap < to.
// (Repeat a byte for a set of one.) Finds candidates for a literal prefix by
// two of its bytes, the second chosen rare so that few candidates pass.
const Byte* FindPair(const Byte* from, const Byte* to, Byte a0, Byte a1, int gap, Byte b0, Byte b1);

// The first place of `text` (not empty) in [from, to), or `to`: found by its
// first and its rarest byte, then compared, for texts up to LongestPairedText
// bytes; longer ones by the library's search, which stays linear where
// comparing at each candidate would cost up to the text's length a place.
constexpr std::size_t LongestPairedText = 32;
const Byte* FindText(const Byte* from, const Byte* to, const Byte* text, std::size_t length);

// Copies from[0..n) to `to` up to the first zero byte; returns how many bytes
// were copied (n when there is no zero). One pass over the text: the copy and
// the search for its end together.
std::size_t CopyUpToZero(Byte* to, const Byte* from, std::size_t n);

// Where the first zero byte of from[0..n) stands (n when there is none).
std::size_t ZeroAt(const Byte* from, std::size_t n);

// A class of bytes, kept both as a set (bit c%8 of byte c/8) and by nibbles
// for the wide scanners: bit h of low_half[l] says whether byte h*16+l is in
// it (h < 8), bit h-8 of high_half[l] the same for h >= 8.
struct TByteClass {
  TCharSet set{};
  std::array<std::uint8_t, 16> low_half{};
  std::array<std::uint8_t, 16> high_half{};
  TByteClass() = default;  // the empty class
  explicit TByteClass(const TCharSet& bytes);
};

// How many bytes from p on, at most `limit`, are in the class.
std::size_t RunInClass(const Byte* p, std::size_t limit, const TByteClass& cls);

// How often a byte stands in web pages, in 1/65536: its share of the bytes
// of a mix of real pages (HTML, prose in English and Russian), at least 1.
// The scanners look for the rarest bytes they can.
std::uint32_t ByteFrequency(Byte c);
// The same for any byte of a set, the zero byte left out.
std::uint32_t SetFrequency(const TCharSet& set);

// The place in text[1..length) of its rarest byte (the first of equals):
// the second byte that a pair scan looks for. length is at least 2.
int RarestPlace(const Byte* text, std::size_t length);

}  // namespace morvane::scan
