// The fingerprint scanner and the listing (engine/Fingerprint.h) against a
// plain reading of what they promise: random classes at random places (one
// of them, at times, tested late), random checks (some beginning far before
// the position), subjects of every length around the scanners' blocks with
// zero bytes anywhere, each in a buffer of exactly its size (so that a read
// past it shows under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Fingerprint.h"

namespace morvane::test {
namespace {

using scan::Byte;

// A class of a few bytes of the alphabet, or a range, or nearly all.
TCharSet RandomClass(std::mt19937& random, std::string_view alphabet) {
  TCharSet set{};
  switch (random() % 4) {
    case 0: AddToSet(set, static_cast<Byte>(alphabet[random() % alphabet.size()])); break;
    case 1: {
      auto c = static_cast<Byte>(alphabet[random() % alphabet.size()]);
      AddToSet(set, c);
      AddToSet(set, static_cast<Byte>(c ^ 0x20));  // a letter and its case partner
      break;
    }
    case 2:
      for (Byte c = 'a'; c <= 'a' + random() % 6; ++c) AddToSet(set, c);
      break;
    default:
      for (int i = 0; i < 3; ++i) AddToSet(set, static_cast<Byte>(alphabet[random() % alphabet.size()]));
      AddToSet(set, 0xE0);
      break;
  }
  return set;
}

struct TCase {
  scan::TFingerprint fingerprint;
  std::vector<std::pair<int, TCharSet>> places;
  scan::TCheck check;
  int check_at = 0;
  std::string text, partners;
  std::vector<TCharSet> after;
};

TCase RandomCase(std::mt19937& random, std::string_view alphabet) {
  TCase c;
  int count = 1 + static_cast<int>(random() % scan::TFingerprint::MostPlaces);
  std::vector<int> places{0, 1, 2, 3, 4, 5, 6};
  std::shuffle(places.begin(), places.end(), random);
  for (int i = 0; i < count; ++i) {
    TCharSet set = RandomClass(random, alphabet);
    c.fingerprint.Add(places[static_cast<std::size_t>(i)], set);
    c.places.push_back({places[static_cast<std::size_t>(i)], set});
  }
  if (random() % 3 == 0) {  // a class tested only where the others found a position
    int place = static_cast<int>(random() % 8);
    TCharSet set = RandomClass(random, alphabet);
    c.fingerprint.AddLate(place, set);
    c.places.push_back({place, set});
  }
  if (random() % 3 != 0) {
    // Now and then a check that begins more than a block before the
    // position, as that of a long literal whose rare bytes come late does.
    c.check_at = random() % 4 == 0 ? -static_cast<int>(random() % 150) : static_cast<int>(random() % 7) - 3;
    for (std::size_t i = random() % 6; i > 0; --i) {
      auto b = static_cast<char>(alphabet[random() % alphabet.size()]);
      c.text += b;
      c.partners += random() % 2 ? static_cast<char>(b ^ 0x20) : b;
    }
    for (std::size_t i = random() % 3; i > 0; --i) c.after.push_back(RandomClass(random, alphabet));
    c.check = scan::TCheck(c.check_at, c.text, c.partners, c.after);
  }
  return c;
}

// Whether position q of the subject (its first `size` bytes, which hold no
// zero) fits, with every byte it looks at inside the subject.
bool Fits(const TCase& c, const Byte* s, std::int64_t size, std::int64_t q) {
  for (const auto& [place, set] : c.places)
    if (q + place >= size || !InSet(set, s[q + place])) return false;
  if (c.check.Empty()) return true;
  std::int64_t t = q + c.check_at;
  if (t < 0) return false;
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    if (t + static_cast<std::int64_t>(i) >= size) return false;
    Byte b = s[t + static_cast<std::int64_t>(i)];
    if (b != static_cast<Byte>(c.text[i]) && b != static_cast<Byte>(c.partners[i])) return false;
  }
  t += static_cast<std::int64_t>(c.text.size());
  for (std::size_t i = 0; i < c.after.size(); ++i)
    if (t + static_cast<std::int64_t>(i) >= size || !InSet(c.after[i], s[t + static_cast<std::int64_t>(i)])) return false;
  return true;
}

TEST(Fingerprint, FindsAndListsEveryPositionThatFitsAndNoOther) {
  constexpr std::string_view Alphabet = "aAbBcdefxyz \xE0";
  std::mt19937 random(20260101);
  for (int round = 0; round < 3000; ++round) {
    TCase c = RandomCase(random, Alphabet);
    std::size_t length = random() % 3 == 0 ? random() % 40 : random() % 700;
    std::vector<Byte> buffer(length);
    for (Byte& b : buffer) b = static_cast<Byte>(Alphabet[random() % Alphabet.size()]);
    if (length > 0 && random() % 3 == 0) buffer[random() % length] = 0;
    const Byte* s = buffer.data();
    auto size = static_cast<std::int64_t>(std::find(buffer.begin(), buffer.end(), Byte{0}) - buffer.begin());
    SCOPED_TRACE("round " + std::to_string(round) + " length " + std::to_string(length));

    std::vector<std::int64_t> want;
    for (std::int64_t q = 0; q < size; ++q)
      if (Fits(c, s, size, q)) want.push_back(q);

    // The scanner, from every start, over the subject's bytes (no check).
    TCase bare = c;
    bare.check = scan::TCheck();
    std::vector<std::int64_t> found;
    for (const Byte* p = s; p < s + size; ++p) {
      p = scan::FindFingerprint(p, s + size, c.fingerprint);
      if (p == s + size) break;
      found.push_back(p - s);
    }
    std::vector<std::int64_t> bare_want;
    for (std::int64_t q = 0; q < size; ++q)
      if (Fits(bare, s, size, q)) bare_want.push_back(q);
    EXPECT_EQ(found, bare_want);

    // The listings: the list up to where it ends, the scanner with the check
    // after it.
    for (bool copy : {false, true}) {
      scan::TPlaceList list;
      std::vector<Byte> to(length + 1);
      std::size_t end = copy ? scan::CopyListing(to.data(), s, length, c.fingerprint, c.check, 64, list)
                             : scan::ZeroListing(s, length, c.fingerprint, c.check, 64, list);
      ASSERT_EQ(static_cast<std::int64_t>(end), size);
      if (copy) {
        EXPECT_TRUE(std::equal(s, s + size, to.data()));
      }
      std::vector<std::int64_t> listed;
      for (const scan::TPlaceBlock& block : list.blocks)
        for (int i = 0; i < 64; ++i)
          if ((block.places >> i) & 1) listed.push_back(static_cast<std::int64_t>(block.start) + i);
      for (std::int64_t q : want)
        if (q >= static_cast<std::int64_t>(list.listed)) listed.push_back(q);  // past the list: the scanner's
      EXPECT_EQ(listed, want) << "listed up to " << list.listed;
    }
  }
}

}  // namespace
}  // namespace morvane::test
