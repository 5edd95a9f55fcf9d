// The character set of a page, and decoding a page into characters.
//
// A page is decoded once, into UTF-8, as the Encoding Standard says (see
// CharsetDecode.cpp); the engine then searches it through a projection into
// code page 1251 (PageText.h). The set is looked for in the order browsers
// use: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE), the charset of the
// Content-Type header, a meta charset in the page's first 1024 bytes, else
// the bytes themselves: UTF-8 when at least half of their non-ASCII sequences
// are valid UTF-8. A label of UTF-8 on a page whose non-ASCII sequences are
// mostly not UTF-8 is passed over too (real sites declare utf-8 and send
// windows-1251). Such a page is recognised by uchardet among the sets a
// person can choose, windows-1251 when it cannot tell.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// Text that a character set cannot hold, or a set that is not known. what()
// is the English that morvane2-grab reports; Russian() what the window shows.
class ECharset : public std::runtime_error {
 public:
  ECharset(const std::string& message, std::string russian)
      : std::runtime_error(message), russian_(std::move(russian)) {}
  const std::string& Russian() const { return russian_; }

 private:
  std::string russian_;
};

// The set used when nothing names one and the bytes are not UTF-8: the
// system code page of the pages this program was made for.
inline constexpr std::string_view FallbackCharset = "windows-1251";

// The sets a person can choose for a page, by the names PageCharset gives;
// the ones uchardet may pick for a page whose label cannot be right.
inline constexpr std::array<std::string_view, 5> ChoosableCharsets = {
    "utf-8", "windows-1251", "koi8-r", "iso-8859-5", "ibm866"};

// The sets the window's "Кодировка" menu offers, by the names CharsetOfLabel
// gives, with their usual spellings: first those of Russian pages and the
// Unicode ones, then the rest of the Encoding Standard's, which browsers
// read pages in. Each one the decoder takes here (iconv may lack a few).
struct TMenuCharset {
  std::string_view charset;
  std::string_view caption;
  bool common;  // in the menu itself; the others in a submenu
};
extern const std::array<TMenuCharset, 37> MenuCharsets;

// How a person knows the set: the caption of the menu, or else its name.
std::string CharsetCaption(std::string_view charset);

// The page's character set as a lower-case name that CharsetOfLabel gives.
std::string PageCharset(std::string_view page, std::string_view content_type);

// The set that a charset label names, as a lower-case name, or "" when it
// names none that can be decoded ("cp1251" and "x-cp1251" give
// "windows-1251", "latin1" "windows-1252", "utf-16" "utf-16le").
std::string CharsetOfLabel(std::string_view label);

// The non-ASCII sequences of some bytes read as UTF-8: the well-formed ones,
// and the ill-formed parts that each decode to one U+FFFD.
struct TUtf8Census {
  std::size_t valid = 0;
  std::size_t invalid = 0;
};
TUtf8Census CountUtf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Bytes of the set as UTF-8, as the Encoding Standard decodes them: a
// byte-order mark of the set is dropped, and what does not decode becomes
// U+FFFD (in UTF-8 one for each maximal part of an ill-formed sequence).
// Fails only for a set that is not known (ECharset).
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset);

}  // namespace morvane
