// Code page 1251, the engine's own character set: the pages the grabber
// searches are handed to the engine in it, one byte per character, and the
// patterns a person types are written in it. See PageText.h for the page.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The byte that stands for a character code page 1251 cannot hold. The code
// page leaves 0x98 unassigned (the Encoding Standard reads it as U+0098, a
// control nobody types), so no letter, digit, space or ASCII punctuation in a
// pattern is ever equal to it.
inline constexpr unsigned char StandInByte = 0x98;

// The character that a code page 1251 byte stands for, by the Encoding
// Standard's index (0x98 is U+0098).
char32_t Cp1251Character(unsigned char byte);

// The code page 1251 byte of a character, or StandInByte where it has none.
// U+0000 becomes StandInByte too: the engine ends its subject at a zero byte.
unsigned char Cp1251ByteOf(char32_t character);

// UTF-8 text written in code page 1251. ECharset, naming the character, when
// the text is not valid UTF-8 or holds a character the code page cannot hold.
std::string EncodeCp1251(std::string_view utf8);

// The word characters of the person's own pattern: the ASCII ones that the
// engine takes by default, then every letter of code page 1251 (its Cyrillic
// letters and the micro sign), so that \w and \b know Russian words.
std::string Cp1251WordChars();

}  // namespace morvane
