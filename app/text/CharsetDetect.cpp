// Finding a page's character set: the byte-order mark, the Content-Type
// header, a meta tag near the top, the bytes themselves.
#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/text/Charset.h"

#include "app/text/AsciiCase.h"

namespace morvane {

namespace {

// Browsers look for a meta charset only this far into a page.
constexpr std::size_t MetaScanBytes = 1024;

// uchardet is sure of a page long before this; a huge page costs no more.
constexpr std::size_t DetectorBytes = 256 * 1024;

struct TBom {
  std::string_view bytes;
  std::string_view charset;
};
constexpr std::array<TBom, 3> Boms = {{
    {"\xEF\xBB\xBF", "utf-8"},
    {"\xFE\xFF", "utf-16be"},
    {"\xFF\xFE", "utf-16le"},
}};

// The characters that carry a page's markup and a pattern's syntax; a set
// that writes these as themselves can be read and searched byte by byte.
constexpr std::string_view AsciiProbe =
    "<meta charset=\"x\" content='y'/> \t\r\n ABCZ abcz 0129 #&;:.,-_!?()[]{}|*+^$@%";

struct TAlias {
  std::string_view label;
  std::string_view charset;
};

// Labels that pages use and iconv does not know, or knows as a narrower set
// than browsers read them with.
constexpr std::array<TAlias, 21> Aliases = {{
    {"x-cp1251", "windows-1251"},
    {"cp1251", "windows-1251"},
    {"utf8", "utf-8"},
    {"unicode-1-1-utf-8", "utf-8"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"l1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"ascii", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"koi", "koi8-r"},
    {"koi8", "koi8-r"},
    {"x-mac-cyrillic", "maccyrillic"},
    {"cp866", "ibm866"},
    {"866", "ibm866"},
    {"csibm866", "ibm866"},
    {"utf-16", "utf-16le"},
    {"ucs-2", "utf-16le"},
}};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t SkipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

bool EndsValue(char c) {
  return IsSpace(c) || c == '"' || c == '\'' || c == ';' || c == '>' || c == '/';
}

// The value of the first "charset=" in text (a header or the inside of a
// tag), quoted or not; "" when there is none.
std::string_view CharsetValue(std::string_view text) {
  for (std::size_t key = FindAsciiNoCase(text, "charset", 0); key != std::string_view::npos;
       key = FindAsciiNoCase(text, "charset", key + 1)) {
    std::size_t pos = SkipSpaces(text, key + 7);
    if (pos >= text.size() || text[pos] != '=') continue;
    pos = SkipSpaces(text, pos + 1);
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !EndsValue(text[end])) ++end;
    return text.substr(pos, end - pos);
  }
  return {};
}

// The first usable meta charset in the top of the page; comments are passed.
std::string MetaCharset(std::string_view page) {
  const std::string_view top = page.substr(0, MetaScanBytes);
  std::size_t pos = 0;
  while (pos < top.size()) {
    const std::size_t meta = FindAsciiNoCase(top, "<meta", pos);
    const std::size_t comment = top.find("<!--", pos);
    if (comment < meta) {
      const std::size_t close = top.find("-->", comment + 4);
      if (close == std::string_view::npos) break;
      pos = close + 3;
      continue;
    }
    if (meta == std::string_view::npos) break;
    pos = meta + 5;
    if (pos < top.size() && !IsSpace(top[pos]) && top[pos] != '/') continue;
    const std::size_t close = top.find('>', pos);
    const std::string charset = CharsetOfLabel(
        CharsetValue(top.substr(pos, close == std::string_view::npos ? close : close - pos)));
    // A page whose meta tag can be read byte by byte is no UTF-16 page.
    if (charset.starts_with("utf-16")) return "utf-8";
    if (!charset.empty()) return charset;
  }
  return "";
}

// Sets that read ASCII as ASCII (so not EBCDIC, UTF-7 or UTF-32), and the
// two UTF-16 ones, which a byte-order mark or a header may name.
bool Decodable(const std::string& charset) {
  if (charset == "utf-16le" || charset == "utf-16be") return true;
  try {
    return DecodeToUtf8(AsciiProbe, charset) == AsciiProbe;
  } catch (const ECharset&) {
    return false;
  }
}

struct TDetectorDelete {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// What uchardet makes of the page, if it is a set a person can choose; it
// is asked only when the page's UTF-8 cannot be right, so UTF-8 is no answer.
std::string Recognised(std::string_view page) {
  const std::unique_ptr<uchardet, TDetectorDelete> detector(uchardet_new());
  if (!detector) return std::string(FallbackCharset);
  const std::string_view head = page.substr(0, DetectorBytes);
  if (uchardet_handle_data(detector.get(), head.data(), head.size()) != 0)
    return std::string(FallbackCharset);
  uchardet_data_end(detector.get());
  const std::string charset = CharsetOfLabel(uchardet_get_charset(detector.get()));
  const bool choosable = std::find(ChoosableCharsets.begin(), ChoosableCharsets.end(), charset) !=
                         ChoosableCharsets.end();
  return choosable && charset != "utf-8" ? charset : std::string(FallbackCharset);
}

// Whether the bytes can be UTF-8: at least half of their non-ASCII
// sequences are, so a few stray bytes do not turn a page into another set.
bool MostlyUtf8(std::string_view page) {
  const TUtf8Census census = CountUtf8(page);
  return census.valid >= census.invalid;
}

// Characters of the charset names iconv is given; anything else (a '/' in
// particular, which would ask iconv for its own options) is no name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

}  // namespace

const std::array<TMenuCharset, 37> MenuCharsets = {{
    {"utf-8", "UTF-8", true},
    {"utf-16le", "UTF-16LE", true},
    {"utf-16be", "UTF-16BE", true},
    {"windows-1251", "Windows-1251", true},
    {"koi8-r", "KOI8-R", true},
    {"koi8-u", "KOI8-U", true},
    {"ibm866", "CP866 (IBM866)", true},
    {"iso-8859-5", "ISO-8859-5", true},
    {"maccyrillic", "Mac Cyrillic", true},
    {"windows-1252", "Windows-1252", true},
    {"windows-1250", "Windows-1250", false},
    {"windows-1253", "Windows-1253", false},
    {"windows-1254", "Windows-1254", false},
    {"windows-1255", "Windows-1255", false},
    {"windows-1256", "Windows-1256", false},
    {"windows-1257", "Windows-1257", false},
    {"windows-1258", "Windows-1258", false},
    {"windows-874", "Windows-874", false},
    {"iso-8859-2", "ISO-8859-2", false},
    {"iso-8859-3", "ISO-8859-3", false},
    {"iso-8859-4", "ISO-8859-4", false},
    {"iso-8859-6", "ISO-8859-6", false},
    {"iso-8859-7", "ISO-8859-7", false},
    {"iso-8859-8", "ISO-8859-8", false},
    {"iso-8859-10", "ISO-8859-10", false},
    {"iso-8859-13", "ISO-8859-13", false},
    {"iso-8859-14", "ISO-8859-14", false},
    {"iso-8859-15", "ISO-8859-15", false},
    {"iso-8859-16", "ISO-8859-16", false},
    {"macintosh", "Mac Roman", false},
    {"gbk", "GBK", false},
    {"gb18030", "GB18030", false},
    {"big5", "Big5", false},
    {"euc-jp", "EUC-JP", false},
    {"iso-2022-jp", "ISO-2022-JP", false},
    {"shift_jis", "Shift_JIS", false},
    {"euc-kr", "EUC-KR", false},
}};

std::string CharsetCaption(std::string_view charset) {
  for (const TMenuCharset& known : MenuCharsets)
    if (known.charset == charset) return std::string(known.caption);
  return std::string(charset);
}

std::string CharsetOfLabel(std::string_view label) {
  std::string name = AsciiLowered(label);
  const std::size_t first = name.find_first_not_of(" \t\r\n\"'");
  const std::size_t last = name.find_last_not_of(" \t\r\n\"'");
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  for (const TAlias& alias : Aliases)
    if (name == alias.label) name = alias.charset;
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) return "";
  return Decodable(name) ? name : "";
}

std::string PageCharset(std::string_view page, std::string_view content_type) {
  for (const TBom& bom : Boms)
    if (page.starts_with(bom.bytes)) return std::string(bom.charset);
  std::string label = CharsetOfLabel(CharsetValue(content_type));
  if (label.empty()) label = MetaCharset(page);
  if (!label.empty() && label != "utf-8") return label;
  return MostlyUtf8(page) ? "utf-8" : Recognised(page);
}

}  // namespace morvane
