// The character set of a page, and conversions between it and UTF-8.
//
// The engine works on a page's bytes as they came; only text shown to a person
// is decoded, and only text a person typed is encoded. The set is looked for
// in the order browsers use: a UTF-8 byte-order mark, the charset of the
// Content-Type header, a meta charset in the page's first 1024 bytes, UTF-8
// when the bytes are valid UTF-8, else windows-1251.
//
// Only sets that write ASCII as ASCII are taken (so not UTF-16 or UTF-32):
// the page text ends at its first zero byte, and a pattern written in such a
// set would end at its first character. A label naming one is passed over.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// Text that a character set cannot hold, or a set that is not known.
class ECharset : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The set used when nothing names one and the bytes are not UTF-8: the
// system code page of the pages this program was made for.
inline constexpr std::string_view FallbackCharset = "windows-1251";

// The page's character set as a lower-case name that iconv knows.
std::string PageCharset(std::string_view page, std::string_view content_type);

// The usable set that a charset label names, or "" when it names none
// ("cp1251" and "x-cp1251" give "windows-1251", "latin1" "windows-1252").
std::string CharsetOfLabel(std::string_view label);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Bytes of the set as UTF-8. Bytes that do not decode become U+FFFD each, so
// this fails only for a set that iconv does not know (ECharset).
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset);

// UTF-8 text written in the set. ECharset, naming the character, when the text
// is not valid UTF-8 or holds a character that the set cannot hold.
std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset);

}  // namespace morvane
