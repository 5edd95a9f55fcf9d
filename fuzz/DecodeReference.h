// Slow, plain decoders written from the rules alone, for the charset
// harness to hold the page decoder to: UTF-8 by the table of well-formed
// byte sequences (the Unicode Standard's Table 3-7), every maximal part of
// an ill-formed sequence one U+FFFD; UTF-16 by code units, every unpaired
// surrogate one U+FFFD and a last odd byte (or a lead surrogate the input
// ends after) one more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::fuzz {

struct TReferenceText {
  std::string utf8;
  std::size_t characters = 0;    // replacements included
  std::size_t replacements = 0;  // U+FFFD put for ill-formed input
};

TReferenceText ReferenceUtf8(std::string_view bytes);
TReferenceText ReferenceUtf16(std::string_view bytes, bool big_endian);

// Whether text is well-formed UTF-8.
bool WellFormedUtf8(std::string_view text);

}  // namespace morvane::fuzz
