// Code page 1251 both ways, from the Encoding Standard's index.
#include "app/text/CodePage1251.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "app/text/Charset.h"
#include "app/text/Utf8.h"
#include "engine/Pattern.h"

namespace morvane {

namespace {

// The characters of bytes 0x80..0xFF; below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// Every character of the upper half lies below this, but the punctuation
// from U+2013 on; those few are looked up in a short sorted list.
constexpr char32_t DirectLimit = 0x0500;

// The way back from character to byte: direct is indexed by the character itself, while high holds
// pairs ordered by character, of which only the first high_count mean anything.
struct TReverse {
  std::array<unsigned char, DirectLimit> direct{};  // 0 = no byte
  std::array<std::pair<char32_t, unsigned char>, 32> high{};
  std::size_t high_count = 0;
};

// Inverts UpperHalf at compile time, so the two directions cannot disagree; a write past the end
// of high would fail the build.
constexpr TReverse MakeReverse() {
  TReverse reverse;
  // Starts at 1 because entry 0 would hold 0 anyway, the mark for no byte.
  for (unsigned c = 1; c < 0x80; ++c) reverse.direct[c] = static_cast<unsigned char>(c);
  for (unsigned i = 0; i < UpperHalf.size(); ++i) {
    const char32_t character = UpperHalf[i];
    const auto byte = static_cast<unsigned char>(0x80 + i);
    if (character < DirectLimit)
      reverse.direct[character] = byte;
    else
      reverse.high[reverse.high_count++] = {character, byte};
  }
  // Only the filled front is sorted: the zero pairs behind it would otherwise move ahead of the
  // real ones and into the searched range.
  std::sort(reverse.high.begin(), reverse.high.begin() + reverse.high_count);
  return reverse;
}

constexpr TReverse Reverse = MakeReverse();

// The byte of a character, or 0 where the code page has none.
unsigned char ByteOrZero(char32_t character) {
  if (character < DirectLimit) return Reverse.direct[character];
  const auto end = Reverse.high.begin() + Reverse.high_count;
  // The comparison looks at the character alone, so the zero byte in the key is a filler. The
  // search gives the first entry not below the character, hence the equality test after it: U+2116
  // is found and gives 0xB9, U+2117 lands on U+2122 and gives 0.
  const auto at = std::lower_bound(Reverse.high.begin(), end, std::pair(character, '\0'),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return at != end && at->first == character ? at->second : 0;
}

// The range is this wide because it is asked only about characters of the code page, whose members
// from that block are all letters.
bool IsLetter(char32_t character) {
  return (character >= 0x0400 && character <= 0x04FF) || character == 0x00B5;
}

// Builds the exception for the caller to throw; pos must be the first byte of a whole UTF-8
// sequence, which is quoted in both messages.
ECharset CannotHold(std::string_view utf8, std::size_t pos, char32_t character) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  const std::string shown(utf8.substr(pos, Utf8Length(utf8[pos])));
  return ECharset("The character \"" + shown + "\" (" + code + ") cannot be written in code page 1251",
                  "Символ «" + shown + "» (" + code +
                      ") не записать в кодовой странице 1251, в которой пишутся выражения");
}

}  // namespace

char32_t Cp1251Character(unsigned char byte) { return byte < 0x80 ? byte : UpperHalf[byte - 0x80]; }

unsigned char Cp1251ByteOf(char32_t character) {
  const unsigned char byte = ByteOrZero(character);
  return byte == 0 ? StandInByte : byte;
}

std::string EncodeCp1251(std::string_view utf8) {
  // Checked before the loop, which steps by the length each lead byte announces and so relies on
  // whole sequences.
  if (!IsValidUtf8(utf8)) throw ECharset("The text is not valid UTF-8", "Текст — не UTF-8");
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size(); pos += Utf8Length(utf8[pos])) {
    const char32_t character = Utf8CharacterAt(utf8, pos);
    const unsigned char byte = ByteOrZero(character);
    // A 0 from the lookup is ambiguous: for U+0000 it is the right byte and is written out, for
    // anything else it means there is none. Cp1251ByteOf treats both alike.
    if (byte == 0 && character != 0) throw CannotHold(utf8, pos, character);
    out += static_cast<char>(byte);
  }
  return out;
}

std::string Cp1251WordChars() {
  std::string chars = TPattern().WordCharList();
  // The counter is wider than a byte, since an unsigned char would wrap after 0xFF and the loop
  // would not end.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    if (IsLetter(Cp1251Character(static_cast<unsigned char>(byte))))
      chars += static_cast<char>(byte);
  return chars;
}

}  // namespace morvane
