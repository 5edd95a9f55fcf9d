// The 32-byte steps that the scanners share (Scan.cpp, Fingerprint.cpp), on
// x86-64 only: each is compiled for AVX2 whatever the build targets, and is
// called only where HasAvx2() says the processor has it.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace morvane::scan::wide {

using Byte = unsigned char;

// Whether the processor has AVX2, found once at start-up.
bool HasAvx2();

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const Byte* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Splat(Byte c) { return _mm256_set1_epi8(static_cast<char>(c)); }

// Whether the 64 bytes at `from` hold no zero; a and b get the two halves.
__attribute__((target("avx2"), always_inline)) inline bool ReadBlock(const Byte* from, __m256i& a, __m256i& b) {
  const __m256i zero = _mm256_setzero_si256();
  a = Load(from);
  b = Load(from + 32);
  __m256i zeros = _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero));
  return _mm256_testz_si256(zeros, zeros);
}

// ReadBlock that also copies the block to `to` when it holds no zero.
__attribute__((target("avx2"), always_inline)) inline bool CopyBlock(Byte* to, const Byte* from, __m256i& a, __m256i& b) {
  if (!ReadBlock(from, a, b)) return false;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), b);
  return true;
}

// The members of a class among 32 bytes, by their nibbles (TByteClass): all
// ones where x is a member.
__attribute__((target("avx2"), always_inline)) inline __m256i InClass(__m256i x, __m256i low_half, __m256i high_half, __m256i bits) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i rows = _mm256_or_si256(_mm256_shuffle_epi8(low_half, x),  // zero where x >= 0x80
                                 _mm256_shuffle_epi8(high_half, _mm256_xor_si256(x, top)));  // zero where x < 0x80
  __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
  __m256i bit = _mm256_shuffle_epi8(bits, high_nibble);
  __m256i out = _mm256_cmpeq_epi8(_mm256_and_si256(rows, bit), _mm256_setzero_si256());
  return _mm256_xor_si256(out, _mm256_set1_epi8(static_cast<char>(0xFF)));
}

// A nibble table of a class in both lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i Halves(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The bit of each high nibble's row.
__attribute__((target("avx2"), always_inline)) inline __m256i NibbleBits() {
  return _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1,
                          2, 4, 8, 16, 32, 64, -128);
}

}  // namespace morvane::scan::wide

#endif
