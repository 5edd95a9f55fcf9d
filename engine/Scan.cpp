// Byte scanners; see Scan.h.
#include "engine/Scan.h"

#include "engine/Vocabulary.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvane::scan {

namespace {

#if defined(__SSE2__)
constexpr int Lanes = 16;

__m128i Splat(Byte c) { return _mm_set1_epi8(static_cast<char>(c)); }
__m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
const Byte* FirstHit(const Byte* p, int mask) { return p + __builtin_ctz(static_cast<unsigned>(mask)); }
#endif

}  // namespace

const Byte* FindAnyOf(const Byte* from, const Byte* to, const Byte* bytes, int count) {
  if (count == 1) {
    const void* hit = std::memchr(from, bytes[0], static_cast<std::size_t>(to - from));
    return hit == nullptr ? to : static_cast<const Byte*>(hit);
  }
  Byte b0 = bytes[0];
  Byte b1 = bytes[1];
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

const Byte* FindInRange(const Byte* from, const Byte* to, Byte lo, Byte hi) {
  const Byte* p = from;
  Byte width = static_cast<Byte>(hi - lo);
#if defined(__SSE2__)
  __m128i base = Splat(lo), span = Splat(width), zero = _mm_setzero_si128();
  for (; to - p >= Lanes; p += Lanes) {
    // x - lo, wrapped, is at most hi - lo exactly for the bytes in range.
    __m128i over = _mm_subs_epu8(_mm_sub_epi8(Load(p), base), span);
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

template <bool Partners>
__attribute__((target("avx2"))) const Byte* FindPairWide(const Byte* p, const Byte* last, Byte a0, Byte a1,
                                                        int gap, Byte b0, Byte b1) {
  const __m256i va0 = _mm256_set1_epi8(static_cast<char>(a0)), va1 = _mm256_set1_epi8(static_cast<char>(a1));
  const __m256i vb0 = _mm256_set1_epi8(static_cast<char>(b0)), vb1 = _mm256_set1_epi8(static_cast<char>(b1));
  for (; last - p >= 64; p += 64) {
    __m256i low = PairHits<Partners>(p, gap, va0, va1, vb0, vb1);
    __m256i high = PairHits<Partners>(p + 32, gap, va0, va1, vb0, vb1);
    __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(low));
    if (mask != 0) return p + __builtin_ctz(mask);
    return p + 32 + __builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(high)));
  }
  if (last - p >= 32) {
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(PairHits<Partners>(p, gap, va0, va1, vb0, vb1)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  return FindPairTail(p, last, a0, a1, gap, b0, b1);
}

// Read once at start-up, so that the scanners test a plain flag.
const bool Avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
bool HasAvx2() { return Avx2; }
#endif

}  // namespace

const Byte* FindPair(const Byte* from, const Byte* to, Byte a0, Byte a1, int gap, Byte b0, Byte b1) {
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

const Byte* FindText(const Byte* from, const Byte* to, const Byte* text, std::size_t length) {
  if (length == 0) return from;
  if (static_cast<std::size_t>(to - from) < length) return to;
  if (length == 1) return FindAnyOf(from, to, text, 1);
  if (length > LongestPairedText) {
    const void* hit = memmem(from, static_cast<std::size_t>(to - from), text, length);
    return hit == nullptr ? to : static_cast<const Byte*>(hit);
  }
  int gap = RarestPlace(text, length);
  const Byte* last = to - length;  // the last place the text fits
  for (const Byte* p = from; p <= last; ++p) {
    p = FindPair(p, last + length, text[0], text[0], gap, text[gap], text[gap]);
    if (p > last) return to;
    if (std::memcmp(p + 1, text + 1, length - 1) == 0) return p;
  }
  return to;
}

std::size_t ZeroAt(const Byte* from, std::size_t n) {
  const void* zero = std::memchr(from, 0, n);
  return zero == nullptr ? n : static_cast<std::size_t>(static_cast<const Byte*>(zero) - from);
}

namespace {

// The bytes from `at` on, after the last whole block: memchr finds the end.
std::size_t CopyRest(Byte* to, const Byte* from, std::size_t at, std::size_t n) {
  const void* zero = std::memchr(from + at, 0, n - at);
  std::size_t rest = zero == nullptr ? n - at : static_cast<std::size_t>(static_cast<const Byte*>(zero) - (from + at));
  std::memcpy(to + at, from + at, rest);
  return at + rest;
}

#if defined(__x86_64__)
// Copies the 64 bytes at `from` to `to` unless one of them is a zero; a and
// b get the two halves as loaded.
__attribute__((target("avx2"))) inline bool CopyBlock(Byte* to, const Byte* from, __m256i& a, __m256i& b) {
  const __m256i zero = _mm256_setzero_si256();
  a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  __m256i zeros = _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero));
  if (!_mm256_testz_si256(zeros, zeros)) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), b);
  return true;
}

// CopyBlock that only reads: whether the 64 bytes at `from` hold no zero.
__attribute__((target("avx2"))) inline bool ReadBlock(const Byte* from, __m256i& a, __m256i& b) {
  const __m256i zero = _mm256_setzero_si256();
  a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  __m256i zeros = _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero));
  return _mm256_testz_si256(zeros, zeros);
}

__attribute__((target("avx2"))) std::size_t CopyUpToZeroWide(Byte* to, const Byte* from, std::size_t n) {
  std::size_t at = 0;
  __m256i a, b;
  for (; n - at >= 64 && CopyBlock(to + at, from + at, a, b); at += 64) {
  }
  return CopyRest(to, from, at, n);
}
#endif

}  // namespace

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
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero))) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + Lanes), b);
  }
#endif
  return CopyRest(to, from, at, n);
}

TByteClass::TByteClass(const std::array<std::uint8_t, 32>& bytes) : set(bytes) {
  for (int c = 0; c < 256; ++c) {
    if (!InSet(set, static_cast<Byte>(c))) continue;
    int h = c >> 4, l = c & 15;
    (h < 8 ? low_half : high_half)[static_cast<std::size_t>(l)] |= static_cast<std::uint8_t>(1u << (h & 7));
  }
}

namespace {

// A block whose far bytes lie past the end of the copy was judged by source
// bytes after a zero, which are no part of the subject: the list ends before
// the first such block, and the scanner decides the places from there.
void EndListBeforeTheEnd(TPairList& list, std::size_t size, int reach) {
  const std::size_t span = 64 + static_cast<std::size_t>(reach);  // bytes a block looks at
  std::size_t first_unsure = size < span ? 0 : ((size - span) / 64 + 1) * 64;
  list.listed = std::min(list.listed, first_unsure);
  while (!list.blocks.empty() && list.blocks.back().start >= list.listed) list.blocks.pop_back();
}

#if defined(__x86_64__)
// The class members among 32 bytes, by their nibbles (see TPairTarget).
__attribute__((target("avx2"))) __m256i InClass(__m256i x, __m256i low_half, __m256i high_half, __m256i bits) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i rows = _mm256_or_si256(_mm256_shuffle_epi8(low_half, x),  // zero where x >= 0x80
                                 _mm256_shuffle_epi8(high_half, _mm256_xor_si256(x, top)));  // zero where x < 0x80
  __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
  __m256i bit = _mm256_shuffle_epi8(bits, high_nibble);
  __m256i out = _mm256_cmpeq_epi8(_mm256_and_si256(rows, bit), _mm256_setzero_si256());
  return _mm256_xor_si256(out, _mm256_set1_epi8(static_cast<char>(0xFF)));
}

__attribute__((target("avx2"))) __m256i Halves(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

__attribute__((target("avx2"))) __m256i NibbleBits() {
  return _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1,
                          2, 4, 8, 16, 32, 64, -128);
}

__attribute__((target("avx2"))) std::size_t RunInClassWide(const Byte* p, std::size_t limit, const TByteClass& cls) {
  const __m256i low_half = Halves(cls.low_half), high_half = Halves(cls.high_half), bits = NibbleBits();
  std::size_t count = 0;
  for (; limit - count >= 32; count += 32) {
    __m256i in = InClass(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + count)), low_half, high_half, bits);
    auto outside = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
    if (outside != 0) return count + static_cast<std::size_t>(__builtin_ctz(outside));
  }
  while (count < limit && InSet(cls.set, p[count])) ++count;
  return count;
}

// Copy false: only reads (to is not used).
template <bool Partners, bool Filtered, bool Copy>
__attribute__((target("avx2"))) std::size_t CopyListingPairsWide(Byte* to, const Byte* from, std::size_t n,
                                                                const TPairTarget& target, std::size_t most,
                                                                TPairList& list) {
  const __m256i va0 = _mm256_set1_epi8(static_cast<char>(target.a0)), va1 = _mm256_set1_epi8(static_cast<char>(target.a1));
  const __m256i vb0 = _mm256_set1_epi8(static_cast<char>(target.b0)), vb1 = _mm256_set1_epi8(static_cast<char>(target.b1));
  const __m256i low_half = Halves(target.filter.low_half), high_half = Halves(target.filter.high_half);
  const __m256i bits = NibbleBits();
  const int gap = target.gap;
  const std::size_t reach = 64 + static_cast<std::size_t>(target.Reach());  // a block and its far bytes
  std::size_t at = 0;
  std::size_t room = most > list.blocks.size() ? most - list.blocks.size() : 0;  // blocks the list may still take
  __m256i a, b;
  auto block = [&](std::size_t at) {
    if constexpr (Copy) return CopyBlock(to + at, from + at, a, b);
    return ReadBlock(from + at, a, b);
  };
  for (; n - at >= reach && room != 0 && block(at); at += 64) {
    __m256i ya = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + gap));
    __m256i yb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at + 32 + gap));
    __m256i low = PairHits<Partners>(a, ya, va0, va1, vb0, vb1);
    __m256i high = PairHits<Partners>(b, yb, va0, va1, vb0, vb1);
    __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;  // most blocks: the class test only where the pair is
    if constexpr (Filtered) {
      const Byte* far = from + at + target.filter_at;
      low = _mm256_and_si256(low, InClass(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(far)), low_half,
                                          high_half, bits));
      high = _mm256_and_si256(high, InClass(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + 32)),
                                            low_half, high_half, bits));
    }
    std::uint64_t places = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    if (places != 0) {
      list.blocks.push_back({at, places});
      --room;
    }
  }
  list.listed = at;
  std::size_t size = at + (Copy ? CopyUpToZero(to + at, from + at, n - at) : ZeroAt(from + at, n - at));
  EndListBeforeTheEnd(list, size, target.Reach());
  return size;
}
#endif

template <bool Copy>
std::size_t ListingPairs(Byte* to, const Byte* from, std::size_t n, const TPairTarget& target, std::size_t most,
                         TPairList& list) {
  list.blocks.clear();
  list.listed = 0;
  list.resume = 0;
#if defined(__x86_64__)
  if (n > 0 && HasAvx2()) {
    bool partners = target.a0 != target.a1 || target.b0 != target.b1;
    if (target.filtered)
      return partners ? CopyListingPairsWide<true, true, Copy>(to, from, n, target, most, list)
                      : CopyListingPairsWide<false, true, Copy>(to, from, n, target, most, list);
    return partners ? CopyListingPairsWide<true, false, Copy>(to, from, n, target, most, list)
                    : CopyListingPairsWide<false, false, Copy>(to, from, n, target, most, list);
  }
#else
  (void)target, (void)most;
#endif
  return Copy ? CopyUpToZero(to, from, n) : ZeroAt(from, n);
}

}  // namespace

std::size_t CopyUpToZeroListingPairs(Byte* to, const Byte* from, std::size_t n, const TPairTarget& target,
                                     std::size_t most, TPairList& list) {
  return ListingPairs<true>(to, from, n, target, most, list);
}

std::size_t ZeroListingPairs(const Byte* from, std::size_t n, const TPairTarget& target, std::size_t most,
                             TPairList& list) {
  return ListingPairs<false>(nullptr, from, n, target, most, list);
}

std::size_t RunInClass(const Byte* p, std::size_t limit, const TByteClass& cls) {
#if defined(__x86_64__)
  if (HasAvx2()) return RunInClassWide(p, limit, cls);
#endif
  std::size_t count = 0;
  while (count < limit && InSet(cls.set, p[count])) ++count;
  return count;
}

std::uint8_t Commonness(Byte c) {
  // Rough ranks from markup and prose: letters by their frequency in English
  // text, markup punctuation high, control bytes and high bytes low.
  static constexpr const char* ByFrequency = " etaoinsrhldcumfpgwybvkxjqz";
  if (c == '<' || c == '>' || c == '"' || c == '=' || c == '/' || c == '\n') return 200;
  if (c >= 'A' && c <= 'Z') c = static_cast<Byte>(c - 'A' + 'a');
  if (const char* at = std::strchr(ByFrequency, c); at != nullptr && c != 0) {
    return static_cast<std::uint8_t>(250 - (at - ByFrequency) * 6);
  }
  if (c >= '0' && c <= '9') return 90;
  if (c >= 0x80) return 60;
  if (c < 0x20) return 10;
  return 70;  // other punctuation
}

int RarestPlace(const Byte* text, std::size_t length) {
  int gap = 1;
  for (std::size_t i = 2; i < length; ++i)
    if (Commonness(text[i]) < Commonness(text[gap])) gap = static_cast<int>(i);
  return gap;
}

}  // namespace morvane::scan
