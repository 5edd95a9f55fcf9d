// The fingerprint scanner and the listing; see Fingerprint.h.
#include "engine/Fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/Wide.h"

namespace morvane::scan {

bool TFingerprint::Add(int place, const TCharSet& set) {
  if (count_ == MostPlaces) return false;
  TTest test;
  test.place = place;
  test.set = set;
  test.set[0] &= 0xFE;  // the terminating zero is never a member
  // The members' count, the first two of them and the last, by the words of the set.
  std::array<std::uint64_t, 4> words{};
  std::memcpy(words.data(), test.set.data(), test.set.size());
  int members = 0, lo = -1, hi = -1;
  Byte first[2] = {0, 0};
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (words[w] == 0) continue;
    for (std::uint64_t bits = words[w]; bits != 0 && members < 2; bits &= bits - 1)
      first[members++] = static_cast<Byte>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    if (lo < 0) lo = static_cast<int>(w * 64) + std::countr_zero(words[w]);
    hi = static_cast<int>(w * 64) + 63 - std::countl_zero(words[w]);
  }
  members = 0;
  for (std::uint64_t word : words) members += std::popcount(word);
  if (members == 1 || (members == 2 && std::has_single_bit(static_cast<unsigned>(first[0] ^ first[1])))) {
    test.kind = TTest::Equal;  // a byte, or most often a letter and its case partner
    test.fold = static_cast<Byte>(first[0] ^ first[members - 1]);
    test.value = static_cast<Byte>(first[0] | test.fold);
  } else if (members > 0 && members == hi - lo + 1) {
    test.kind = TTest::Range;
    test.lo = static_cast<Byte>(lo);
    test.width = static_cast<Byte>(hi - lo);
  } else {
    test.kind = TTest::Nibbles;
    test.nibbles = TByteClass(test.set);
  }
  // In the order of the kinds, each kind in the order added.
  std::size_t at = 0;
  while (at < static_cast<std::size_t>(count_) && tests_[at].kind <= test.kind) ++at;
  for (std::size_t i = static_cast<std::size_t>(count_); i > at; --i) tests_[i] = tests_[i - 1];
  tests_[at] = test;
  ++count_;
  ++kinds_[test.kind];
  reach_ = std::max(reach_, place);
  return true;
}

TCheck::TCheck(int at, std::string_view text, std::string_view partners, std::span<const TCharSet> after) : at_(at) {
  length_ = static_cast<int>(std::min<std::size_t>(text.size(), MostText));
  for (int i = 0; i < length_; ++i) {
    text_[static_cast<std::size_t>(i)] = static_cast<Byte>(text[static_cast<std::size_t>(i)]);
    partners_[static_cast<std::size_t>(i)] = static_cast<Byte>(partners[static_cast<std::size_t>(i)]);
  }
  word_ = length_ > 0;
  for (int i = 0; i < length_; ++i) {
    auto differ = static_cast<unsigned>(text_[static_cast<std::size_t>(i)] ^ partners_[static_cast<std::size_t>(i)]);
    word_ = word_ && std::popcount(differ) <= 1;
    fold_ |= std::uint64_t{differ} << (8 * i);
    keep_ |= std::uint64_t{0xFF} << (8 * i);
  }
  for (int i = 0; i < length_; ++i) value_ |= std::uint64_t{text_[static_cast<std::size_t>(i)]} << (8 * i);
  value_ = (value_ | fold_) & keep_;
  whole_ = length_ == static_cast<int>(text.size());
  if (whole_) {  // nothing after a text cut short
    for (const TCharSet& set : after) {
      if (after_count_ == MostAfter || set[0] == 0xFF) break;  // every byte: nothing to check from there
      after_[static_cast<std::size_t>(after_count_++)] = set;
    }
  }
  if (Empty()) at_ = 0;  // reads nothing
}

bool TFingerprint::AddLate(int place, const TCharSet& set) {
  if (late_) return false;
  late_ = TTest{};
  late_->kind = TTest::Nibbles;
  late_->place = place;
  late_->set = set;
  late_->set[0] &= 0xFE;
  late_->nibbles = TByteClass(late_->set);
  reach_ = std::max(reach_, place);
  return true;
}

namespace {

// The first position in [p, last) that fits, or nullptr; p + Reach() < to
// for every p < last.
const Byte* FindTail(const Byte* p, const Byte* last, const TFingerprint& fingerprint) {
  for (; p < last; ++p)
    if (fingerprint.Fits(p)) return p;
  return nullptr;
}

#if defined(__x86_64__)
using namespace wide;

// The tests of the three kinds, their constants loaded once for a whole
// scan. At(p): all ones where the byte at the test's place from each of the
// 32 positions at p is a member.
struct TEqualTest {
  std::int32_t place;
  __m256i fold, value;

  __attribute__((target("avx2"))) explicit TEqualTest(const TFingerprint::TTest& test)
      : place(test.place), fold(Splat(test.fold)), value(Splat(test.value)) {}

  __attribute__((target("avx2"), always_inline)) __m256i At(const Byte* p) const {
    return _mm256_cmpeq_epi8(_mm256_or_si256(Load(p + place), fold), value);
  }
};

struct TRangeTest {
  std::int32_t place;
  __m256i lo, width;

  __attribute__((target("avx2"))) explicit TRangeTest(const TFingerprint::TTest& test)
      : place(test.place), lo(Splat(test.lo)), width(Splat(test.width)) {}

  __attribute__((target("avx2"), always_inline)) __m256i At(const Byte* p) const {
    __m256i over = _mm256_subs_epu8(_mm256_sub_epi8(Load(p + place), lo), width);
    return _mm256_cmpeq_epi8(over, _mm256_setzero_si256());
  }
};

struct TNibbleTest {
  std::int32_t place;
  __m256i low_half, high_half, bits;

  __attribute__((target("avx2"))) explicit TNibbleTest(const TFingerprint::TTest& test)
      : place(test.place),
        low_half(Halves(test.nibbles.low_half)),
        high_half(Halves(test.nibbles.high_half)),
        bits(NibbleBits()) {}

  __attribute__((target("avx2"), always_inline)) __m256i At(const Byte* p) const {
    return InClass(Load(p + place), low_half, high_half, bits);
  }
};

// The tests of a fingerprint of E Equal, R Range and N Nibbles places.
template <int E, int R, int N>
struct TWideTests {
  std::array<TEqualTest, E> equal;
  std::array<TRangeTest, R> range;
  std::array<TNibbleTest, N> nibbles;

  __attribute__((target("avx2"), always_inline)) __m256i At(const Byte* p) const {
    __m256i hits = _mm256_set1_epi8(-1);
    for (const TEqualTest& test : equal) hits = _mm256_and_si256(hits, test.At(p));
    for (const TRangeTest& test : range) hits = _mm256_and_si256(hits, test.At(p));
    for (const TNibbleTest& test : nibbles) hits = _mm256_and_si256(hits, test.At(p));
    return hits;
  }
};

template <class Test, int Count, int From, std::size_t... I>
__attribute__((target("avx2"))) std::array<Test, Count> MakeKind(const TFingerprint& fingerprint,
                                                                 std::index_sequence<I...>) {
  return {Test(fingerprint.Test(From + static_cast<int>(I)))...};
}

template <int E, int R, int N>
__attribute__((target("avx2"))) TWideTests<E, R, N> MakeTests(const TFingerprint& fingerprint) {
  return TWideTests<E, R, N>{MakeKind<TEqualTest, E, 0>(fingerprint, std::make_index_sequence<E>{}),
                             MakeKind<TRangeTest, R, E>(fingerprint, std::make_index_sequence<R>{}),
                             MakeKind<TNibbleTest, N, E + R>(fingerprint, std::make_index_sequence<N>{})};
}

__attribute__((target("avx2"))) std::uint64_t Mask64(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// The late class of a fingerprint over a block, all ones where there is none.
struct TLateTest {
  std::optional<TNibbleTest> test;
  __attribute__((target("avx2"))) explicit TLateTest(const TFingerprint& fingerprint) {
    if (fingerprint.Late() != nullptr) test.emplace(*fingerprint.Late());
  }
  __attribute__((target("avx2"), always_inline)) std::uint64_t Block(const Byte* p) const {
    return test ? Mask64(test->At(p), test->At(p + 32)) : ~std::uint64_t{0};
  }
};

template <int E, int R, int N>
__attribute__((target("avx2"))) const Byte* FindWide(const Byte* p, const Byte* last,
                                                    const TFingerprint& fingerprint) {
  const TWideTests<E, R, N> tests = MakeTests<E, R, N>(fingerprint);
  const TLateTest late(fingerprint);
  for (; last - p >= 64; p += 64) {
    std::uint64_t places = Mask64(tests.At(p), tests.At(p + 32));
    if (places != 0) places &= late.Block(p);
    if (places != 0) return p + std::countr_zero(places);
  }
  return FindTail(p, last, fingerprint);
}

// The list ends before the first block whose far bytes lie past the
// subject's end: those bytes, after its zero, are no part of it, and the
// scanner decides the positions from there.
void EndListBeforeTheEnd(TPlaceList& list, std::size_t size, int reach) {
  const std::size_t span = 64 + static_cast<std::size_t>(reach);  // bytes a block looks at
  std::size_t first_unsure = size < span ? 0 : ((size - span) / 64 + 1) * 64;
  list.listed = std::min(list.listed, first_unsure);
  while (!list.blocks.empty() && list.blocks.back().start >= list.listed) list.blocks.pop_back();
}

// The 128 bytes at p, tested at once: whether they hold a zero, and the
// positions that fit, 32 a half-block.
template <class Tests>
struct TPairTests {
  __m256i hits[4];
  bool zero;

  __attribute__((target("avx2"), always_inline)) TPairTests(const Byte* p, const Tests& tests) {
    // A zero among the bytes is a zero in their least.
    __m256i least =
        _mm256_min_epu8(_mm256_min_epu8(Load(p), Load(p + 32)), _mm256_min_epu8(Load(p + 64), Load(p + 96)));
    __m256i zeros = _mm256_cmpeq_epi8(least, _mm256_setzero_si256());
    zero = !_mm256_testz_si256(zeros, zeros);
    for (int i = 0; i < 4; ++i) hits[i] = tests.At(p + 32 * i);
  }
  // Whether they hold neither.
  __attribute__((target("avx2"), always_inline)) bool Quiet() const {
    __m256i any = _mm256_or_si256(_mm256_or_si256(hits[0], hits[1]), _mm256_or_si256(hits[2], hits[3]));
    return !zero && _mm256_testz_si256(any, any);
  }
};

// How far ahead of the pair in hand the listing asks for the subject's
// bytes: a scan of a page not yet in the caches waits on memory, and the
// loop is too long for the processor to run far enough ahead by itself
// (over the corpus, 10 to 20% less time for the patterns that few places
// fit).
constexpr std::size_t PrefetchAhead = 2048;

// Copy false: only reads (`to` is not used).
template <int E, int R, int N, bool Copy>
__attribute__((target("avx2"))) std::size_t ListWide(Byte* to, const Byte* from, std::size_t n,
                                                    const TFingerprint& fingerprint, const TCheck& check,
                                                    std::size_t most, TPlaceList& list) {
  const TWideTests<E, R, N> tests = MakeTests<E, R, N>(fingerprint);
  const TLateTest late(fingerprint);
  const int far = std::max(fingerprint.Reach(), check.Reach() - 1);  // the farthest byte a position looks at
  const std::size_t reach = 64 + static_cast<std::size_t>(far);     // a block and its far bytes
  std::size_t at = 0;
  std::size_t room = most;  // blocks the list may still take
  // Whether the block at `at` holds no zero, copying it for a copy; `sure`:
  // the test of its pair found none.
  auto pass_block = [&](std::size_t at, bool sure) __attribute__((target("avx2"), always_inline)) {
    if (sure) {
      if constexpr (Copy) std::memcpy(to + at, from + at, 64);
      return true;
    }
    __m256i a, b;
    if constexpr (Copy) return CopyBlock(to + at, from + at, a, b);
    return ReadBlock(from + at, a, b);
  };
  // A position whose check would read before the subject lists nothing
  // (its match would begin before it): the check may begin more than a
  // block before the position.
  const auto first_checked = static_cast<std::size_t>(std::max(0, -check.From()));
  // The positions of a block that fit (and that the late class allows),
  // checked, the ones that hold listed; false at a block with a zero.
  auto list_block = [&](std::size_t at, std::uint64_t places, bool sure) __attribute__((target("avx2"))) {
    if (!pass_block(at, sure)) return false;
    if (at < first_checked) places &= first_checked - at >= 64 ? 0 : ~std::uint64_t{0} << (first_checked - at);
    if (places != 0) places &= late.Block(from + at);
    for (std::uint64_t rest = places; rest != 0; rest &= rest - 1) {
      int i = std::countr_zero(rest);
      int failing = check.Failing(from + at + i);
      ++list.checked;
      if (failing == TCheck::Held) continue;
      places &= ~(std::uint64_t{1} << i);
      if (failing >= 0) ++list.turned_away[static_cast<std::size_t>(failing)];
    }
    if (places != 0) {
      list.blocks.push_back({at, places});
      --room;
    }
    return true;
  };
  // Most blocks have neither a zero nor a position that fits: two at a time
  // pass one test, whose hits serve the blocks that have some.
  while (n - at >= reach + 64 && room != 0) {
    // A prefetch hint never faults, past the subject's end included.
    _mm_prefetch(reinterpret_cast<const char*>(from + at + PrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(from + at + PrefetchAhead + 64), _MM_HINT_T0);
    const TPairTests pair(from + at, tests);
    if (pair.Quiet()) {
      if constexpr (Copy) std::memcpy(to + at, from + at, 128);
      at += 128;
      continue;
    }
    if (!list_block(at, Mask64(pair.hits[0], pair.hits[1]), !pair.zero)) break;
    at += 64;
    if (room == 0) break;
    if (!list_block(at, Mask64(pair.hits[2], pair.hits[3]), !pair.zero)) break;
    at += 64;
  }
  for (; n - at >= reach && room != 0; at += 64)
    if (!list_block(at, Mask64(tests.At(from + at), tests.At(from + at + 32)), false)) break;
  list.listed = at;
  std::size_t size = at + (Copy ? CopyUpToZero(to + at, from + at, n - at) : ZeroAt(from + at, n - at));
  EndListBeforeTheEnd(list, size, far);
  return size;
}

// Calls f.template operator()<E, R, N>() for the fingerprint's counts of
// the three kinds, every shape of at most MostPlaces places compiled.
template <int E = 0, int R = 0, int N = 0, class F>
auto ByShape(const TFingerprint& fingerprint, F&& f) {
  using TTest = TFingerprint::TTest;
  constexpr int Most = TFingerprint::MostPlaces;
  if (fingerprint.Tests(TTest::Equal) == E && fingerprint.Tests(TTest::Range) == R &&
      fingerprint.Tests(TTest::Nibbles) == N)
    return f.template operator()<E, R, N>();
  if constexpr (E + R + N < Most)
    return ByShape<E + 1, R, N>(fingerprint, f);
  else if constexpr (R + N < Most)
    return ByShape<0, R + 1, N>(fingerprint, f);
  else if constexpr (N < Most)
    return ByShape<0, 0, N + 1>(fingerprint, f);
  else
    return f.template operator()<0, 0, Most>();
}

template <bool Copy>
std::size_t ListWide(Byte* to, const Byte* from, std::size_t n, const TFingerprint& fingerprint,
                     const TCheck& check, std::size_t most, TPlaceList& list) {
  return ByShape(fingerprint, [&]<int E, int R, int N>() {
    return ListWide<E, R, N, Copy>(to, from, n, fingerprint, check, most, list);
  });
}
#endif

template <bool Copy>
std::size_t Listing(Byte* to, const Byte* from, std::size_t n, const TFingerprint& fingerprint, const TCheck& check,
                    std::size_t most, TPlaceList& list) {
  list.blocks.clear();
  list.listed = 0;
  list.resume = 0;
  list.checked = 0;
  list.turned_away.fill(0);
#if defined(__x86_64__)
  if (n > 0 && !fingerprint.Empty() && HasAvx2())
    return ListWide<Copy>(to, from, n, fingerprint, check, most, list);
#else
  (void)fingerprint, (void)check, (void)most;
#endif
  return Copy ? CopyUpToZero(to, from, n) : ZeroAt(from, n);
}

}  // namespace

const Byte* FindFingerprint(const Byte* from, const Byte* to, const TFingerprint& fingerprint) {
  if (fingerprint.Empty()) return from;  // every position fits
  if (to - from <= fingerprint.Reach()) return to;
  const Byte* last = to - fingerprint.Reach();  // positions lie before this
  const Byte* hit = nullptr;
#if defined(__x86_64__)
  if (HasAvx2()) {
    hit = ByShape(fingerprint, [&]<int E, int R, int N>() { return FindWide<E, R, N>(from, last, fingerprint); });
    return hit == nullptr ? to : hit;
  }
#endif
  hit = FindTail(from, last, fingerprint);
  return hit == nullptr ? to : hit;
}

std::size_t ZeroListing(const Byte* from, std::size_t n, const TFingerprint& fingerprint, const TCheck& check,
                        std::size_t most, TPlaceList& list) {
  return Listing<false>(nullptr, from, n, fingerprint, check, most, list);
}

std::size_t CopyListing(Byte* to, const Byte* from, std::size_t n, const TFingerprint& fingerprint,
                        const TCheck& check, std::size_t most, TPlaceList& list) {
  return Listing<true>(to, from, n, fingerprint, check, most, list);
}

}  // namespace morvane::scan
