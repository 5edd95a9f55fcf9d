// The fingerprint of where a match may begin: byte classes that must stand at
// fixed places from a scan position, and the scanner that finds the
// positions where all of them do, 32 bytes a step where the processor has
// AVX2 (chosen at start-up; a plain loop elsewhere). Each class is tested the
// cheapest way its shape allows: one byte, or a byte and its case partner,
// by one compare; a range by one subtraction; any other set by two table
// lookups of its nibbles (as Teddy's buckets are found); each shape of
// fingerprint has a scanner of its own, so that the loop tests no kind. The search's plan
// (SearchPlan.h) picks, once per program, the rarest places that it knows of
// by ByteFrequency.
//
// Beside the scanner, the listing: one pass over a subject that finds where
// it ends (its first zero byte; copying it on the way, for a subject stored
// as a copy) and lists every position that fits, so that the search walks
// the list instead of scanning again. A position that fits is checked
// further there and then (TCheck), while its bytes are at hand, and listed
// only when it passes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Scan.h"
#include "engine/Vocabulary.h"

namespace morvane::scan {

class TFingerprint {
 public:
  // More places cost the scanner more than they turn away on real pages.
  static constexpr int MostPlaces = 4;

  // Adds the class at `place` (0 or more, each place once); false when the
  // fingerprint is full.
  bool Add(int place, const TCharSet& set);
  // Adds a class that is tested only where the others found a position, a
  // whole block at once (so that it costs blocks without one nothing);
  // false when there is one already.
  bool AddLate(int place, const TCharSet& set);
  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // The farthest place: a position fits only with Reach() bytes after it.
  int Reach() const { return reach_; }
  // Whether the bytes from p on fit; p[Reach()] must be readable.
  bool Fits(const Byte* p) const {
    for (int i = 0; i < count_; ++i)
      if (!InSet(tests_[static_cast<std::size_t>(i)].set, p[tests_[static_cast<std::size_t>(i)].place])) return false;
    return !late_ || InSet(late_->set, p[late_->place]);
  }

  // How the wide scanner tests one place, the cheapest way first: Equal,
  // (x | fold) == value (one byte, or a letter and its case partner); Range,
  // x - lo, wrapped, at most width; Nibbles, any other set. The tests are
  // kept in that order.
  struct TTest {
    enum Kind : std::uint8_t { Equal, Range, Nibbles };
    Kind kind = Equal;
    std::int32_t place = 0;
    TCharSet set{};
    Byte value = 0, fold = 0;  // Equal
    Byte lo = 0, width = 0;    // Range
    TByteClass nibbles;        // Nibbles
  };
  const TTest& Test(int i) const { return tests_[static_cast<std::size_t>(i)]; }
  // How many tests are of a kind.
  int Tests(TTest::Kind kind) const { return kinds_[kind]; }
  // The late class, by its nibbles; nullptr for none.
  const TTest* Late() const { return late_ ? &*late_ : nullptr; }

 private:
  int count_ = 0;
  std::array<int, 3> kinds_{};
  int reach_ = 0;
  std::array<TTest, MostPlaces> tests_{};
  std::optional<TTest> late_;
};

// What a position that fits must also hold to be listed: a text of up to
// eight bytes `at` places on (each byte or its case partner), and the sets of
// the places right after the text.
class TCheck {
 public:
  static constexpr int MostText = 8;
  static constexpr int MostAfter = 4;

  // The text (partners: each byte's case partner, itself where case counts)
  // from place `at`, as far as MostText bytes; then the sets after it, as
  // far as MostAfter of them (a set of every byte ends them).
  TCheck(int at, std::string_view text, std::string_view partners, std::span<const TCharSet> after);
  TCheck() = default;  // checks nothing

  bool Empty() const { return length_ == 0 && after_count_ == 0; }
  // Whether it compares the whole text it was given.
  bool Whole() const { return whole_; }
  // The bytes it reads from the position: from From() (below 0 when the
  // text begins before the position) up to Reach().
  int From() const { return at_; }
  int Reach() const { return at_ + std::max(length_ + after_count_, word_ ? MostText : 0); }
  // p[From() .. Reach()) must be readable.
  bool Holds(const Byte* p) const { return Failing(p) == Held; }
  // Which part of it fails at p: Held, InText, or the number of the set
  // after the text.
  static constexpr int Held = -1, InText = -2;
  int Failing(const Byte* p) const {
    // Every part is tested and the first that fails is taken after: which
    // of them fails differs from position to position, and a branch on each
    // would be mispredicted as often.
    const Byte* t = p + at_;
    unsigned fails = 0;  // bit 0 the text, bit i + 1 the set after it number i
    if (word_) {  // the text as one word: each byte or'ed with the bit it and its partner differ in
      std::uint64_t bytes;
      std::memcpy(&bytes, t, sizeof bytes);
      fails = ((bytes | fold_) & keep_) != value_;
    } else {
      for (int i = 0; i < length_ && fails == 0; ++i)
        fails = t[i] != text_[static_cast<std::size_t>(i)] && t[i] != partners_[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < after_count_; ++i)
      fails |= unsigned{!InSet(after_[static_cast<std::size_t>(i)], t[length_ + i])} << (i + 1);
    if (fails == 0) return Held;
    int first = std::countr_zero(fails);
    return first == 0 ? InText : first - 1;
  }
  // The set after the text number i, and its place from the position.
  int AfterCount() const { return after_count_; }
  const TCharSet& After(int i) const { return after_[static_cast<std::size_t>(i)]; }
  int AfterPlace(int i) const { return at_ + length_ + i; }

 private:
  int at_ = 0;
  int length_ = 0;
  bool whole_ = true;
  std::array<Byte, MostText> text_{};
  std::array<Byte, MostText> partners_{};
  // Where each byte and its partner differ in one bit at most, the text is
  // compared as one word.
  bool word_ = false;
  std::uint64_t value_ = 0, fold_ = 0, keep_ = 0;
  int after_count_ = 0;
  std::array<TCharSet, MostAfter> after_{};
};

// The first position p in [from, to) whose bytes fit, with p + Reach() < to,
// or `to`; reads nothing at or past `to`.
const Byte* FindFingerprint(const Byte* from, const Byte* to, const TFingerprint& fingerprint);

// The positions that fit, one entry per 64-byte block that has any, bit i of
// `places` standing for position start + i. Every position before `listed`
// is in the list; the scanner looks past it.
struct TPlaceBlock {
  std::size_t start;
  std::uint64_t places;
};
struct TPlaceList {
  std::vector<TPlaceBlock> blocks;
  std::size_t listed = 0;
  std::size_t resume = 0;  // the block where the search's last walk stopped
  // Of the positions that fit, how many the check was asked about, and how
  // many each set after its text turned away: what a listing learns.
  std::uint32_t checked = 0;
  std::array<std::uint32_t, TCheck::MostAfter> turned_away{};
};

// Lists the positions of from[0..n) that fit and that the check holds at,
// up to its first zero byte, in at most `most` blocks (the list then ends
// where it stopped), and returns where the zero stands (n when there is
// none). CopyListing copies the bytes before the zero to `to` as well. Where
// the processor cannot do it in one pass, it lists nothing.
std::size_t ZeroListing(const Byte* from, std::size_t n, const TFingerprint& fingerprint, const TCheck& check,
                        std::size_t most, TPlaceList& list);
std::size_t CopyListing(Byte* to, const Byte* from, std::size_t n, const TFingerprint& fingerprint,
                        const TCheck& check, std::size_t most, TPlaceList& list);

}  // namespace morvane::scan
