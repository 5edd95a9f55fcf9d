#include "app/text/TextFind.h"

#include <algorithm>

#include "app/text/Utf8.h"

namespace morvane {

namespace {

// Pairs of capital and small letter one code point apart, capital even (or
// odd), within a range.
bool PairedAbove(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last && (c - first) % 2 == 0;
}

// The lower case of a letter written in two bytes, where it is written in
// two bytes too; the character itself otherwise.
char32_t TwoByteLower(char32_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) ||  // Latin-1
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||  // Greek
      (c >= 0x410 && c <= 0x42F))                  // Cyrillic А..Я
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ..Џ, Ё among them
  if (c >= 0x531 && c <= 0x556) return c + 0x30;  // Armenian
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (PairedAbove(c, 0x100, 0x12E) || PairedAbove(c, 0x132, 0x136) ||
      PairedAbove(c, 0x139, 0x147) || PairedAbove(c, 0x14A, 0x176) ||
      PairedAbove(c, 0x179, 0x17D) || PairedAbove(c, 0x460, 0x480) ||
      PairedAbove(c, 0x48A, 0x4BE) || PairedAbove(c, 0x4C1, 0x4CD) ||
      PairedAbove(c, 0x4D0, 0x52E))
    return c + 1;
  return c;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string FoldedCase(std::string_view utf8) {
  std::string folded(utf8);
  const std::size_t size = folded.size();
  for (std::size_t at = 0; at < size;) {
    const auto lead = static_cast<unsigned char>(folded[at]);
    if (lead < 0x80) {
      if (lead >= 'A' && lead <= 'Z') folded[at] = static_cast<char>(lead + ('a' - 'A'));
      ++at;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < size &&
        IsContinuation(static_cast<unsigned char>(folded[at + 1]))) {
      const char32_t lower = TwoByteLower(Utf8CharacterAt(folded, at));
      folded[at] = static_cast<char>(0xC0 | (lower >> 6));
      folded[at + 1] = static_cast<char>(0x80 | (lower & 0x3F));
      at += 2;
      continue;
    }
    ++at;  // the other bytes of a longer sequence go by one at a time, unchanged
  }
  return folded;
}

const std::string& TTextFind::Folded(const std::shared_ptr<const std::string>& text) {
  if (folded_of_ != text) {
    folded_ = FoldedCase(*text);
    folded_of_ = text;
  }
  return folded_;
}

std::optional<TTextFound> TTextFind::Find(const std::shared_ptr<const std::string>& text,
                                          std::string_view needle, std::size_t from,
                                          TFindWay way, TLetterCase letter_case) {
  if (!text || needle.empty()) return std::nullopt;
  std::string folded_needle;
  std::string_view haystack = *text;
  if (letter_case == TLetterCase::Ignored) {
    haystack = Folded(text);
    folded_needle = FoldedCase(needle);
    needle = folded_needle;
  }
  from = std::min(from, haystack.size());
  constexpr auto None = std::string_view::npos;
  if (way == TFindWay::Forward) {
    if (const std::size_t at = haystack.find(needle, from); at != None) return TTextFound{at, false};
    const std::size_t first = haystack.find(needle);
    if (first != None) return TTextFound{first, true};
    return std::nullopt;
  }
  if (from > 0)
    if (const std::size_t at = haystack.rfind(needle, from - 1); at != None)
      return TTextFound{at, false};
  const std::size_t last = haystack.rfind(needle);
  if (last != None) return TTextFound{last, true};
  return std::nullopt;
}

}  // namespace morvane
