// Decodes bytes in a character set and makes the page text of them; the
// decoded text is held to the set's length rule and, for UTF-8 and UTF-16,
// to the reference decoders.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/text/Charset.h"
#include "app/text/CodePage1251.h"
#include "app/text/PageText.h"
#include "fuzz/DecodeReference.h"
#include "fuzz/ParserHarness.h"

namespace morvane::fuzz {

namespace {

// How the decoded length follows from the bytes.
enum class TRule {
  Utf8,     // exactly ReferenceUtf8, after a byte-order mark
  Utf16Le,  // exactly ReferenceUtf16, after a byte-order mark
  Utf16Be,
  SingleByte,  // one character for each byte
  MultiByte,   // at most one character for each byte: each takes one or more
  Detected,    // whatever set the page's label or bytes give: valid UTF-8 only
};

struct TSetCase {
  const char* charset;  // the name PageCharset would give; "" for Detected
  TRule rule;
};

// The first byte of an input, modulo the size, picks one.
constexpr std::array<TSetCase, 16> SetCases = {{
    {"utf-8", TRule::Utf8},
    {"utf-16le", TRule::Utf16Le},
    {"utf-16be", TRule::Utf16Be},
    {"windows-1251", TRule::SingleByte},
    {"koi8-r", TRule::SingleByte},
    {"iso-8859-5", TRule::SingleByte},
    {"ibm866", TRule::SingleByte},
    {"windows-1252", TRule::SingleByte},
    {"maccyrillic", TRule::SingleByte},
    {"shift_jis", TRule::MultiByte},
    {"euc-jp", TRule::MultiByte},
    {"gb18030", TRule::MultiByte},
    {"big5", TRule::MultiByte},
    {"euc-kr", TRule::MultiByte},
    {"iso-2022-jp", TRule::MultiByte},
    // The rest up to a zero byte is a Content-Type, after it the page.
    {"", TRule::Detected},
}};

[[noreturn]] void Fail(std::string_view what, std::string_view charset, std::string_view bytes,
                       std::string_view decoded) {
  FailParser("charset", what, {charset, bytes, decoded});
}

// The byte offsets of the characters of well-formed UTF-8, and its end.
std::vector<std::size_t> CharacterOffsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t pos = 0; pos < text.size(); ++pos)
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) offsets.push_back(pos);
  offsets.push_back(text.size());
  return offsets;
}

char32_t CharacterAt(std::string_view text, std::size_t pos, std::size_t end) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = end - pos;
  char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i)
    c = c << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return c;
}

void CheckLength(const TSetCase& set, std::string_view bytes, const std::string& decoded,
                 const std::vector<std::size_t>& offsets) {
  const std::size_t characters = offsets.size() - 1;
  const auto exactly = [&](const TReferenceText& expected) {
    if (decoded != expected.utf8) Fail("not the reference decoding", set.charset, bytes, decoded);
  };
  switch (set.rule) {
    case TRule::Utf8: {
      const std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
      exactly(ReferenceUtf8(body));
      break;
    }
    case TRule::Utf16Le:
    case TRule::Utf16Be: {
      const bool big = set.rule == TRule::Utf16Be;
      const std::string_view bom = big ? "\xFE\xFF" : "\xFF\xFE";
      exactly(ReferenceUtf16(bytes.starts_with(bom) ? bytes.substr(2) : bytes, big));
      break;
    }
    case TRule::SingleByte:
      if (characters != bytes.size()) Fail("not one character a byte", set.charset, bytes, decoded);
      // ASCII stays itself in every set a page may be in.
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) < 0x80 &&
            decoded.substr(offsets[i], offsets[i + 1] - offsets[i]) != bytes.substr(i, 1))
          Fail("an ASCII byte changed", set.charset, bytes, decoded);
      break;
    case TRule::MultiByte:
      if (characters > bytes.size())
        Fail("more characters than bytes", set.charset, bytes, decoded);
      break;
    case TRule::Detected:
      break;
  }
}

// The page text of the bytes: the same text, one projected byte for each
// character, none zero, and the characters it cuts where they are.
void CheckPageText(std::string_view charset, std::string_view bytes, const std::string& decoded,
                   const std::vector<std::size_t>& offsets, std::string_view picks) {
  const TPageText text =
      TPageText::Decode(std::make_shared<const std::string>(bytes), std::string(charset));
  if (text.Text() != decoded)
    Fail("page text is not the decoded text", charset, bytes, text.Text());
  const std::size_t characters = offsets.size() - 1;
  const std::string_view projection = text.Projection();
  if (projection.size() != characters)
    Fail("a projection of another length", charset, bytes, decoded);
  for (std::size_t i = 0; i < characters; ++i) {
    const unsigned char expected = Cp1251ByteOf(CharacterAt(decoded, offsets[i], offsets[i + 1]));
    if (static_cast<unsigned char>(projection[i]) != expected || expected == 0)
      Fail("a projected byte that is not its character's", charset, bytes, decoded);
  }
  // Cuts at the bytes the input picks, and around the marks kept every 64
  // characters.
  std::vector<std::pair<std::size_t, std::size_t>> cuts = {
      {0, characters}, {63, 2}, {64, 1}, {65, 200}, {characters, 1}, {characters + 5, 3}};
  for (std::size_t i = 0; i + 1 < picks.size() && cuts.size() < 12; i += 2)
    cuts.emplace_back(static_cast<unsigned char>(picks[i]) * 3,
                      static_cast<unsigned char>(picks[i + 1]));
  for (const auto& [first, count] : cuts) {
    const std::size_t from = std::min(first, characters);
    const std::size_t to = std::min(from + count, characters);
    const std::string_view expected =
        std::string_view(decoded).substr(offsets[from], offsets[to] - offsets[from]);
    if (text.Characters(first, count) != expected)
      Fail("characters cut elsewhere", charset, bytes, text.Characters(first, count));
  }
}

}  // namespace

void FuzzCharset(Bytes input) {
  if (input.empty()) return;
  const TSetCase& set = SetCases[input[0] % SetCases.size()];
  std::string_view bytes = InputText(input).substr(1);
  std::string charset = set.charset;
  if (set.rule == TRule::Detected) {
    const std::vector<std::string_view> parts = SplitAtZeros(bytes, 2);
    bytes = parts[1];
    charset = PageCharset(bytes, parts[0]);
  }
  std::string decoded;
  try {
    decoded = DecodeToUtf8(bytes, charset);
  } catch (const ECharset& error) {
    // Every name PageCharset gives, and every name above, decodes.
    Fail(error.what(), charset, bytes, "");
  }
  if (!WellFormedUtf8(decoded)) Fail("decoded text is not UTF-8", charset, bytes, decoded);
  const std::vector<std::size_t> offsets = CharacterOffsets(decoded);
  CheckLength(set, bytes, decoded, offsets);
  CheckPageText(charset, bytes, decoded, offsets, bytes.substr(0, 8));
}

}  // namespace morvane::fuzz
