// Finding a page's character set and converting between it and UTF-8.
#include <gtest/gtest.h>

#include "app/Charset.h"

namespace morvane {
namespace {

// "привет" in windows-1251 and in KOI8-R.
constexpr std::string_view PrivetCp1251 = "\xEF\xF0\xE8\xE2\xE5\xF2";
constexpr std::string_view PrivetKoi8 = "\xD0\xD2\xC9\xD7\xC5\xD4";

struct TDetectCase {
  std::string_view what;
  std::string page;
  std::string_view content_type;
  std::string_view charset;
};

std::string Padded(std::string_view head, std::size_t size, std::string_view tail) {
  std::string page(head);
  page.resize(size, ' ');
  return page + std::string(tail);
}

TEST(PageCharset, Table) {
  const std::string meta1251 = "<meta charset=\"windows-1251\">";
  const TDetectCase cases[] = {
      // a byte-order mark comes first
      {"BOM over header and meta", "\xEF\xBB\xBF" + meta1251, "text/html; charset=koi8-r", "utf-8"},
      // then the header
      {"header over meta", meta1251, "text/html; charset=koi8-r", "koi8-r"},
      {"quoted header value", "", "text/html; charset=\"Windows-1251\"", "windows-1251"},
      {"header spaces", "", "text/html;charset = cp1251 ; x=y", "windows-1251"},
      {"unknown header label", meta1251, "text/html; charset=no-such-set", "windows-1251"},
      {"UTF-16 header label passed over", "plain", "text/html; charset=utf-16", "utf-8"},
      // then a meta tag in the first 1024 bytes
      {"meta charset", meta1251, "text/html", "windows-1251"},
      {"meta http-equiv",
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">", "",
       "windows-1251"},
      {"unquoted meta", "<meta charset=koi8-r>", "", "koi8-r"},
      {"self-closing meta", "<meta charset=koi8-r/>", "", "koi8-r"},
      {"browser alias", "<meta charset='x-cp1251'>", "", "windows-1251"},
      {"latin1 read as windows-1252", "<meta charset=latin1>", "", "windows-1252"},
      {"meta in a comment", "<!-- <meta charset=koi8-r> -->", "", "utf-8"},
      {"not a meta tag", "<metadata charset=koi8-r>", "", "utf-8"},
      {"unknown meta then a good one", "<meta charset=nonsense><meta charset=koi8-r>", "",
       "koi8-r"},
      {"meta just inside 1024 bytes", Padded("", 1024 - 22, "<meta charset=koi8-r>"), "", "koi8-r"},
      {"meta past 1024 bytes", Padded("", 1024, "<meta charset=koi8-r>"), "", "utf-8"},
      // then the bytes themselves
      {"ASCII", "<p>hello</p>", "", "utf-8"},
      {"valid UTF-8", "<p>привет</p>", "", "utf-8"},
      {"not UTF-8", "<p>" + std::string(PrivetCp1251) + "</p>", "", "windows-1251"},
      {"empty page", "", "", "utf-8"},
  };
  for (const TDetectCase& c : cases)
    EXPECT_EQ(PageCharset(c.page, c.content_type), c.charset) << c.what;
}

struct TLabelCase {
  std::string_view label, charset;
};

TEST(CharsetOfLabel, Table) {
  const TLabelCase cases[] = {
      {"UTF-8", "utf-8"},
      {" utf8 ", "utf-8"},
      {"\"koi8-r\"", "koi8-r"},
      {"cp1251", "windows-1251"},
      {"ISO-8859-1", "windows-1252"},
      {"iso-8859-5", "iso-8859-5"},
      {"", ""},
      {"no-such-set", ""},
      {"utf-16le", ""},         // writes ASCII with zero bytes
      {"utf-8//TRANSLIT", ""},  // no iconv options through a label
      {"windows-1251 extra", ""},
  };
  for (const TLabelCase& c : cases)
    EXPECT_EQ(CharsetOfLabel(c.label), c.charset) << "'" << c.label << "'";
}

struct TUtf8Case {
  std::string_view bytes;
  bool valid;
};

TEST(IsValidUtf8, Table) {
  using namespace std::string_view_literals;
  const TUtf8Case cases[] = {
      {"", true},
      {"abc", true},
      {"\0"sv, true},
      {"привет", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
      {"\x80", false},              // a continuation alone
      {"\xC0\x80", false},          // overlong zero
      {"\xE0\x9F\xBF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\xE2\x82\x41", false},      // continuation missing
      {PrivetCp1251, false},
  };
  for (const TUtf8Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

struct TDecodeCase {
  std::string_view bytes;
  std::string charset;
  std::string_view utf8;
};

TEST(DecodeToUtf8, Table) {
  const TDecodeCase cases[] = {
      {PrivetCp1251, "windows-1251", "привет"},
      {PrivetKoi8, "koi8-r", "привет"},
      {"plain\r\n", "windows-1251", "plain\r\n"},
      {"", "utf-8", ""},
      {"привет", "utf-8", "привет"},
      // bytes that do not decode become U+FFFD each, and the rest goes on
      {"a\x98z", "windows-1251", "a\xEF\xBF\xBDz"},
      {"a\xFF\xFEz", "utf-8", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"ends\xD0", "utf-8", "ends\xEF\xBF\xBD"},
  };
  for (const TDecodeCase& c : cases)
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8) << c.charset << ": " << c.bytes;
}

TEST(DecodeToUtf8, LargeTextsComeOutWhole) {
  constexpr std::size_t Repeats = 1 << 17;
  std::string page, expected;
  for (std::size_t i = 0; i < Repeats; ++i) {
    page += PrivetCp1251;
    page += '\x98';  // not in windows-1251
    expected += "привет\xEF\xBF\xBD";
  }
  EXPECT_EQ(DecodeToUtf8(page, "windows-1251"), expected);
}

TEST(EncodeFromUtf8, WritesTheSetsBytes) {
  EXPECT_EQ(EncodeFromUtf8("привет", "windows-1251"), PrivetCp1251);
  EXPECT_EQ(EncodeFromUtf8("привет", "koi8-r"), PrivetKoi8);
  EXPECT_EQ(EncodeFromUtf8("привет", "utf-8"), "привет");
  EXPECT_EQ(EncodeFromUtf8("(\\d+) [a-z]", "windows-1251"), "(\\d+) [a-z]");
}

struct TEncodeErrorCase {
  std::string_view text;
  std::string charset;
  std::string_view message_part;
};

TEST(EncodeFromUtf8, RefusesWhatTheSetCannotHold) {
  const TEncodeErrorCase cases[] = {
      {"abc 日本", "windows-1251", "\"日\" (U+65E5)"},
      {"x😀", "koi8-r", "(U+1F600)"},
      {"\xFF", "windows-1251", "not valid UTF-8"},
      {"abc", "no-such-set", "Unknown character set: no-such-set"},
  };
  for (const TEncodeErrorCase& c : cases) {
    try {
      EncodeFromUtf8(c.text, c.charset);
      ADD_FAILURE() << "no error for '" << c.text << "' in " << c.charset;
    } catch (const ECharset& error) {
      EXPECT_NE(std::string_view(error.what()).find(c.message_part), std::string_view::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace morvane
