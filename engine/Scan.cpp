// Byte scanners; see Scan.h.
#include "engine/Scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/Vocabulary.h"
#include "engine/Wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvane::scan {

namespace {

#if defined(__SSE2__)
// Bytes in one SSE2 register. The loops below take a block only while at least this many bytes are
// left, so no load reads past the end of the range.
constexpr int Lanes = 16;

__m128i Splat(Byte c) { return _mm_set1_epi8(static_cast<char>(c)); }
__m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Bit i of the mask stands for p[i], so the lowest set bit is the earliest hit. The count of
// trailing zeros is undefined for 0, hence each caller tests the mask first.
const Byte* FirstHit(const Byte* p, int mask) { return p + __builtin_ctz(static_cast<unsigned>(mask)); }
#endif

}  // namespace

// Returns the first place holding one of the `count` bytes, or `to` when there is none. It serves
// counts of 1 to 3: bytes[1] is read for every count but 1, and nothing beyond bytes[2] is looked
// at.
const Byte* FindAnyOf(const Byte* from, const Byte* to, const Byte* bytes, int count) {
  if (count == 1) {
    const void* hit = std::memchr(from, bytes[0], static_cast<std::size_t>(to - from));
    return hit == nullptr ? to : static_cast<const Byte*>(hit);
  }
  Byte b0 = bytes[0];
  Byte b1 = bytes[1];
  // With two bytes the third compare repeats the second, so that one loop serves both counts.
  Byte b2 = count == 3 ? bytes[2] : bytes[1];
  const Byte* p = from;
#if defined(__SSE2__)
  __m128i v0 = Splat(b0), v1 = Splat(b1), v2 = Splat(b2);
  for (; to - p >= Lanes; p += Lanes) {
    __m128i x = Load(p);
    __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)), _mm_cmpeq_epi8(x, v2));
    int mask = _mm_movemask_epi8(eq);
    if (mask != 0) return FirstHit(p, mask);
  }
#endif
  for (; p < to; ++p) {
    if (*p == b0 || *p == b1 || *p == b2) return p;
  }
  return to;
}

// Both ends of the range belong to it, and lo must not be above hi, or the width wraps. One
// unsigned compare does for two: for '0' to '9' the width is 9, '5' gives 53 - 48 = 5 and is in,
// '/' gives 47 - 48, which wraps to 255 and is out.
const Byte* FindInRange(const Byte* from, const Byte* to, Byte lo, Byte hi) {
  const Byte* p = from;
  Byte width = static_cast<Byte>(hi - lo);
#if defined(__SSE2__)
  __m128i base = Splat(lo), span = Splat(width), zero = _mm_setzero_si128();
  for (; to - p >= Lanes; p += Lanes) {
    // x - lo, wrapped, is at most hi - lo exactly for the bytes in range.
    __m128i over = _mm_subs_epu8(_mm_sub_epi8(Load(p), base), span);
    // The saturating subtraction leaves 0 for a byte in range and more for the others: with a
    // width of 9, 5 becomes 0 and 255 becomes 246. SSE2 has no unsigned byte compare, so equality
    // with zero stands in for it.
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(over, zero));
    if (mask != 0) return FirstHit(p, mask);
  }
#endif
  for (; p < to; ++p) {
    if (static_cast<Byte>(*p - lo) <= width) return p;
  }
  return to;
}

const Byte* FindInSet(const Byte* from, const Byte* to, const std::array<std::uint8_t, 32>& set) {
  const Byte* p = from;
  // Four bytes a round, tested in order so that the earliest member is the one returned; the loop
  // after it takes the last three at most.
  for (; to - p >= 4; p += 4) {
    if (InSet(set, p[0])) return p;
    if (InSet(set, p[1])) return p + 1;
    if (InSet(set, p[2])) return p + 2;
    if (InSet(set, p[3])) return p + 3;
  }
  for (; p < to; ++p) {
    if (InSet(set, *p)) return p;
  }
  return to;
}

namespace {

// Tests the places one by one up to `last`, which must lie at least `gap` bytes before the end of
// the text, as p[gap] is read. It knows only `last`, not that end, so a miss is nullptr, which
// FindPair turns into its own `to`.
const Byte* FindPairTail(const Byte* p, const Byte* last, Byte a0, Byte a1, int gap, Byte b0, Byte b1) {
  for (; p < last; ++p) {
    if ((p[0] == a0 || p[0] == a1) && (p[gap] == b0 || p[gap] == b1)) return p;
  }
  return nullptr;
}

#if defined(__x86_64__)
// 64 bytes a step where the processor has AVX2; chosen once at run time.
// Without case partners (a0 == a1, b0 == b1) each byte takes one compare.
template <bool Partners>
__attribute__((target("avx2"))) __m256i PairHits(__m256i x, __m256i y, __m256i va0, __m256i va1, __m256i vb0,
                                                 __m256i vb1) {
  __m256i first = _mm256_cmpeq_epi8(x, va0);
  __m256i second = _mm256_cmpeq_epi8(y, vb0);
  if constexpr (Partners) {
    first = _mm256_or_si256(first, _mm256_cmpeq_epi8(x, va1));
    second = _mm256_or_si256(second, _mm256_cmpeq_epi8(y, vb1));
  }
  return _mm256_and_si256(first, second);
}

// The hits of the 32 places from p: p[0] and p[gap] against the pair.
template <bool Partners>
__attribute__((target("avx2"))) __m256i PairHits(const Byte* p, int gap, __m256i va0, __m256i va1, __m256i vb0,
                                                 __m256i vb1) {
  return PairHits<Partners>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + gap)), va0, va1, vb0, vb1);
}

// To be called only after HasAvx2 has said yes. As `last` is the end of the text less `gap`, a
// block that fits before `last` also fits when read again `gap` bytes further on.
template <bool Partners>
__attribute__((target("avx2"))) const Byte* FindPairWide(const Byte* p, const Byte* last, Byte a0, Byte a1,
                                                        int gap, Byte b0, Byte b1) {
  const __m256i va0 = _mm256_set1_epi8(static_cast<char>(a0)), va1 = _mm256_set1_epi8(static_cast<char>(a1));
  const __m256i vb0 = _mm256_set1_epi8(static_cast<char>(b0)), vb1 = _mm256_set1_epi8(static_cast<char>(b1));
  for (; last - p >= 64; p += 64) {
    __m256i low = PairHits<Partners>(p, gap, va0, va1, vb0, vb1);
    __m256i high = PairHits<Partners>(p + 32, gap, va0, va1, vb0, vb1);
    __m256i any = _mm256_or_si256(low, high);
    // One branch for 64 places in the common case of no hit. Only after a hit are the halves told
    // apart, the low one first, since its places come earlier.
    if (_mm256_testz_si256(any, any)) continue;
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(low));
    if (mask != 0) return p + __builtin_ctz(mask);
    return p + 32 + __builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(high)));
  }
  // At most one block of 32 fits here, which leaves fewer than 32 places to the byte loop.
  if (last - p >= 32) {
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(PairHits<Partners>(p, gap, va0, va1, vb0, vb1)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  return FindPairTail(p, last, a0, a1, gap, b0, b1);
}

#endif

}  // namespace

#if defined(__x86_64__)
namespace wide {
// Read once at start-up, so that the scanners test a plain flag.
const bool Avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
// The flag reads false until its initializer has run; a scanner called before that takes the
// narrower path and finds the same.
bool HasAvx2() { return Avx2; }
}  // namespace wide
using wide::HasAvx2;
#endif

// Returns the first p where p[0] is a0 or a1 and p[gap] is b0 or b1, or `to` when there is none. A
// byte without a case partner is passed twice.
const Byte* FindPair(const Byte* from, const Byte* to, Byte a0, Byte a1, int gap, Byte b0, Byte b1) {
  // No room for both bytes of the pair. Past this test at least one candidate exists: with 10
  // bytes and a gap of 3, `last` is from + 7, and the candidate from + 6 reads from + 9, the final
  // byte.
  if (to - from <= gap) return to;
  const Byte* last = to - gap;  // candidates lie before this
  const Byte* hit = nullptr;
#if defined(__x86_64__)
  if (HasAvx2()) {
    hit = a0 == a1 && b0 == b1 ? FindPairWide<false>(from, last, a0, a1, gap, b0, b1)
                               : FindPairWide<true>(from, last, a0, a1, gap, b0, b1);
    return hit == nullptr ? to : hit;
  }
#endif
  const Byte* p = from;
#if defined(__SSE2__)
  __m128i va0 = Splat(a0), va1 = Splat(a1), vb0 = Splat(b0), vb1 = Splat(b1);
  for (; last - p >= Lanes; p += Lanes) {
    __m128i x = Load(p);
    __m128i y = Load(p + gap);
    __m128i first = _mm_or_si128(_mm_cmpeq_epi8(x, va0), _mm_cmpeq_epi8(x, va1));
    __m128i second = _mm_or_si128(_mm_cmpeq_epi8(y, vb0), _mm_cmpeq_epi8(y, vb1));
    int mask = _mm_movemask_epi8(_mm_and_si128(first, second));
    if (mask != 0) return FirstHit(p, mask);
  }
#endif
  hit = FindPairTail(p, last, a0, a1, gap, b0, b1);
  return hit == nullptr ? to : hit;
}

// Returns the first place of the text, or `to`; an empty text is found at `from`. Middle lengths
// are searched by a pair, the first byte and the rarest later one, and each candidate is then
// compared in full.
const Byte* FindText(const Byte* from, const Byte* to, const Byte* text, std::size_t length) {
  if (length == 0) return from;
  // Also keeps to - length below from pointing before the range.
  if (static_cast<std::size_t>(to - from) < length) return to;
  if (length == 1) return FindAnyOf(from, to, text, 1);
  if (length > LongestPairedText) {
    const void* hit = memmem(from, static_cast<std::size_t>(to - from), text, length);
    return hit == nullptr ? to : static_cast<const Byte*>(hit);
  }
  int gap = RarestPlace(text, length);
  const Byte* last = to - length;  // the last place the text fits
  for (const Byte* p = from; p <= last; ++p) {
    // The end passed is `to` itself, so the pair may be found where the text no longer fits: with
    // 10 bytes, a length of 4 and a gap of 1, `last` is from + 6 but a hit can be from + 8. The
    // test after it turns such hits, and a miss, into `to`.
    p = FindPair(p, last + length, text[0], text[0], gap, text[gap], text[gap]);
    if (p > last) return to;
    // The first byte is known to match. After a mismatch the search goes on one place further, not
    // a whole text further, so overlapping occurrences are not passed over.
    if (std::memcmp(p + 1, text + 1, length - 1) == 0) return p;
  }
  return to;
}

std::size_t ZeroAt(const Byte* from, std::size_t n) {
  if (n == 0) return 0;  // from may be null then
  const void* zero = std::memchr(from, 0, n);
  return zero == nullptr ? n : static_cast<std::size_t>(static_cast<const Byte*>(zero) - from);
}

namespace {

// The bytes from `at` on, after the last whole block: memchr finds the end.
std::size_t CopyRest(Byte* to, const Byte* from, std::size_t at, std::size_t n) {
  // With nothing left, memchr is given a length of 0 and finds nothing, so `rest` is 0. The zero
  // itself is neither copied here nor counted.
  const void* zero = std::memchr(from + at, 0, n - at);
  std::size_t rest = zero == nullptr ? n - at : static_cast<std::size_t>(static_cast<const Byte*>(zero) - (from + at));
  std::memcpy(to + at, from + at, rest);
  return at + rest;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t CopyUpToZeroWide(Byte* to, const Byte* from, std::size_t n) {
  std::size_t at = 0;
  __m256i a, b;
  // `at` moves on only when CopyBlock returns true; the block at which it returns false is gone
  // over again by CopyRest from its first byte.
  for (; n - at >= 64 && wide::CopyBlock(to + at, from + at, a, b); at += 64) {
  }
  return CopyRest(to, from, at, n);
}
#endif

}  // namespace

// Returns how many bytes stand before the first zero, or n when there is none, with those bytes
// copied. The buffers must not overlap, since the rest goes through memcpy.
std::size_t CopyUpToZero(Byte* to, const Byte* from, std::size_t n) {
  if (n == 0) return 0;
#if defined(__x86_64__)
  if (HasAvx2()) return CopyUpToZeroWide(to, from, n);
#endif
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; n - at >= 2 * Lanes; at += 2 * Lanes) {
    __m128i a = Load(from + at), b = Load(from + at + Lanes);
    // Leaves before storing, so that a block with a zero in it is not written whole. With n = 100
    // and a zero at 40, bytes 0 to 31 are stored, the block at 32 stops the loop, and CopyRest
    // adds 8 for a result of 40.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero))) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + Lanes), b);
  }
#endif
  return CopyRest(to, from, at, n);
}

// Besides the set it keeps the same members as two tables looked up by the low four bits of a
// byte, where the bit is chosen by the high four: low_half for bytes below 0x80, high_half for the
// others. 'a' (0x61) sets bit 6 of low_half[1], 0xE9 sets bit 6 of high_half[9].
TByteClass::TByteClass(const std::array<std::uint8_t, 32>& bytes) : set(bytes) {
  // By the members, word by word: every compilation makes a few of these.
  for (std::size_t w = 0; w < set.size(); w += 8) {
    std::uint64_t word;
    std::memcpy(&word, set.data() + w, 8);
    for (; word != 0; word &= word - 1) {
      // Eight set bytes before this word hold 64 members, hence w * 8. The bit's place gives the
      // rest when the word is loaded low byte first: w = 8 and bit 33 make 97, 'a'.
      int c = static_cast<int>(w * 8) + std::countr_zero(word);
      int h = c >> 4, l = c & 15;
      (h < 8 ? low_half : high_half)[static_cast<std::size_t>(l)] |= static_cast<std::uint8_t>(1u << (h & 7));
    }
  }
}

namespace {

#if defined(__x86_64__)
// The blocks are tested through the two halves and the tail through `set`, so the three must
// describe the same members.
__attribute__((target("avx2"))) std::size_t RunInClassWide(const Byte* p, std::size_t limit, const TByteClass& cls) {
  using namespace wide;
  const __m256i low_half = Halves(cls.low_half), high_half = Halves(cls.high_half), bits = NibbleBits();
  std::size_t count = 0;
  for (; limit - count >= 32; count += 32) {
    __m256i in = InClass(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + count)), low_half, high_half, bits);
    // Inverted, the mask has a bit for each byte outside the class, and its lowest one ends the
    // run; 0 means that all 32 are inside.
    auto outside = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
    if (outside != 0) return count + static_cast<std::size_t>(__builtin_ctz(outside));
  }
  while (count < limit && InSet(cls.set, p[count])) ++count;
  return count;
}

#endif

}  // namespace

// Returns the length of the run of members from p on, at most `limit`; it is 0 when the first byte
// is outside.
std::size_t RunInClass(const Byte* p, std::size_t limit, const TByteClass& cls) {
#if defined(__x86_64__)
  if (HasAvx2()) return RunInClassWide(p, limit, cls);
#endif
  std::size_t count = 0;
  while (count < limit && InSet(cls.set, p[count])) ++count;
  return count;
}

namespace {

// Counted over 37 MB of real pages (documentation in English and Russian,
// as UTF-8), in 1/65536 and at least 1; the letters of code page 1251
// (0xC0 to 0xFF), which pages decoded for the engine hold in place of UTF-8,
// get at least a Russian letter's share in such text.
constexpr std::array<std::uint16_t, 256> PageByteFrequency = {
       1,    1,    1,    1,    1,    1,    1,    1,    1,    6, 1285,    1,    1,  547,    1,    1,  // 0x00
       1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,  // 0x10
    5859,   27, 1638,  191,   12,   14,  168,   62,  177,  177,   33,   27,  196,  753,  846, 1493,  // 0x20
     225,  157,  138,  142,   99,   87,   66,   55,   51,   40,  332,  343, 2186,  917, 2190,   21,  // 0x30
       6,   90,   42,  132,   75,  138,   94,   58,   35,   99,    5,    7,   62,   65,   80,   81,  // 0x40
     114,    4,  102,  101,  173,   63,   15,   25,   47,   14,    3,   42,    8,   42,    3,  181,  // 0x50
       1, 3512,  640, 1928, 1890, 4666,  942,  733, 1276, 2835,   33,  223, 2537, 1152, 2794, 2698,  // 0x60
    1603,  101, 2662, 2993, 3768,  843,  584,  312,  315,  544,   33,  155,    9,  155,    2,    1,  // 0x70
      33,   20,   31,    9,    1,    2,    2,    4,    2,    2,    1,    9,    5,    1,    3,    8,  // 0x80
       1,    1,    1,    1,    1,    1,    1,    1,    1,    4,    1,    1,    5,    5,    1,    2,  // 0x90
      13,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,  // 0xA0
      33,    6,   19,    3,   11,   37,    5,    6,   30,    5,   16,   16,   12,   23,   40,   14,  // 0xB0
       1,    1,   17,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,  // 0xC0
     283,  117,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,  // 0xD0
      14,    2,   22,    2,    5,   12,    1,    2,   11,    2,    6,    6,    5,    8,   15,    5,  // 0xE0
       7,    7,   10,    3,    1,    1,    1,    2,    1,    1,    1,    3,    2,    1,    1,    3,  // 0xF0
};

}  // namespace

// The floor of 40 lifts rare letters and leaves common ones alone: 0xC1, counted as 1, gives 40,
// while 0xD0 stays at 283.
std::uint32_t ByteFrequency(Byte c) {
  std::uint32_t measured = PageByteFrequency[c];
  return c >= 0xC0 ? std::max<std::uint32_t>(measured, 40) : measured;
}

// Sums the frequencies of the members, the zero byte left out throughout. A set of everything but
// a line feed has 254 members, so only one byte is visited and the result is the total less 1285.
std::uint32_t SetFrequency(const TCharSet& set) {
  // By the members, or for a set of most bytes by the others, taken from all.
  static const std::uint32_t all = [] {
    std::uint32_t sum = 0;
    for (int c = 1; c < 256; ++c) sum += ByteFrequency(static_cast<Byte>(c));
    return sum;
  }();
  std::array<std::uint64_t, 4> words{};
  std::memcpy(words.data(), set.data(), set.size());
  words[0] &= ~std::uint64_t{1};  // the zero byte is no member
  int members = 0;
  for (std::uint64_t word : words) members += std::popcount(word);
  // Of 255 possible members, more than 128 leave at most 126 others, so the shorter side is the
  // one walked.
  bool by_others = members > 128;
  std::uint32_t sum = 0;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::uint64_t bits = by_others ? ~words[w] : words[w];
    // Inverting brings back the zero byte cleared above. It has to go again, as `all` does not
    // include it and would be reduced by too much.
    if (w == 0 && by_others) bits &= ~std::uint64_t{1};
    for (; bits != 0; bits &= bits - 1)
      sum += ByteFrequency(static_cast<Byte>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  }
  return by_others ? all - sum : sum;
}

// Needs a length of at least 2, and returns a place from 1 on, since place 0 is the pair's other
// byte. For "quiz" it starts at 'u' (843), passes 'i' (2835) and ends at 'z' (33), place 3; on a
// tie the earlier place stays.
int RarestPlace(const Byte* text, std::size_t length) {
  int gap = 1;
  for (std::size_t i = 2; i < length; ++i)
    if (ByteFrequency(text[i]) < ByteFrequency(text[gap])) gap = static_cast<int>(i);
  return gap;
}

}  // namespace morvane::scan
