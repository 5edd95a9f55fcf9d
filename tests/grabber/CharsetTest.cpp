// Finding a page's character set and converting between it and UTF-8.
#include <gtest/gtest.h>

#include "app/text/Charset.h"
#include "app/text/CodePage1251.h"

namespace morvane {
namespace {

// "привет" in windows-1251 and in KOI8-R.
constexpr std::string_view PrivetCp1251 = "\xEF\xF0\xE8\xE2\xE5\xF2";
// It differs from PrivetCp1251 at each of the six positions, so decoding either one with the
// other's table cannot give "привет" by luck.
constexpr std::string_view PrivetKoi8 = "\xD0\xD2\xC9\xD7\xC5\xD4";
// "<p>Скажите привет, это тестовая страница</p>" in windows-1251 and KOI8-R.
constexpr std::string_view Sentence1251 =
    "<p>\xD1\xEA\xE0\xE6\xE8\xF2\xE5 \xEF\xF0\xE8\xE2\xE5\xF2, \xFD\xF2\xEE "
    "\xF2\xE5\xF1\xF2\xEE\xE2\xE0\xFF \xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0</p>";
constexpr std::string_view SentenceKoi8 =
    "<p>\xF3\xCB\xC1\xD6\xC9\xD4\xC5 \xD0\xD2\xC9\xD7\xC5\xD4, \xDC\xD4\xCF "
    "\xD4\xC5\xD3\xD4\xCF\xD7\xC1\xD1 \xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1</p>";

// The page is an owning string because some rows join literals at run time, and a view would
// outlive the temporary it points into. Both charset fields hold literals, so views are enough
// there.
struct TDetectCase {
  std::string_view what;
  std::string page;
  std::string_view content_type;
  std::string_view charset;
};

// Puts tail at exactly offset size: resize fills a short head with spaces and would cut a longer
// one. With size 1024 - 22 = 1002, the 21 bytes of "<meta charset=koi8-r>" take offsets 1002 to
// 1022 and so end inside the first 1024 bytes. With size 1024 the tag starts on the first offset
// outside them.
std::string Padded(std::string_view head, std::size_t size, std::string_view tail) {
  std::string page(head);
  page.resize(size, ' ');
  return page + std::string(tail);
}

// The rows follow the order of precedence: mark, header, meta tag, bytes. A row named "over" gives
// its sources different labels, so the answer shows which one won. An unknown label does not end
// the search; the next source is asked. A UTF-8 label is the one that the bytes may overrule, and
// a few stray bytes are not enough for that.
TEST(PageCharset, Table) {
  const std::string meta1251 = "<meta charset=\"windows-1251\">";
  const TDetectCase cases[] = {
      // a byte-order mark comes first
      {"BOM over header and meta", "\xEF\xBB\xBF" + meta1251, "text/html; charset=koi8-r", "utf-8"},
      {"UTF-16LE mark", "\xFF\xFE<\0p\0", "text/html; charset=windows-1251", "utf-16le"},
      {"UTF-16BE mark", "\xFE\xFF\0<\0p", "", "utf-16be"},
      // then the header
      {"header over meta", meta1251, "text/html; charset=koi8-r", "koi8-r"},
      {"quoted header value", "", "text/html; charset=\"Windows-1251\"", "windows-1251"},
      {"header spaces", "", "text/html;charset = cp1251 ; x=y", "windows-1251"},
      {"unknown header label", meta1251, "text/html; charset=no-such-set", "windows-1251"},
      {"UTF-16 header label", "p\0", "text/html; charset=utf-16", "utf-16le"},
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
      {"UTF-16 meta read as UTF-8", "<meta charset=utf-16>", "", "utf-8"},
      // then the bytes themselves
      {"ASCII", "<p>hello</p>", "", "utf-8"},
      {"valid UTF-8", "<p>привет</p>", "", "utf-8"},
      {"not UTF-8", "<p>" + std::string(PrivetCp1251) + "</p>", "", "windows-1251"},
      {"KOI8-R recognised", std::string(SentenceKoi8), "", "koi8-r"},
      {"a few bad bytes among UTF-8", "<p>привет \xFF мир, \xC3 всем</p>", "", "utf-8"},
      {"empty page", "", "", "utf-8"},
      // a UTF-8 label that the bytes belie
      {"UTF-8 header on windows-1251", std::string(Sentence1251), "text/html; charset=utf-8",
       "windows-1251"},
      {"UTF-8 meta on KOI8-R", "<meta charset=utf-8>" + std::string(SentenceKoi8), "", "koi8-r"},
      {"UTF-8 label, a few bad bytes", "<p>привет \xFF мир</p>", "text/html; charset=utf-8",
       "utf-8"},
      {"another set's label is believed", std::string(SentenceKoi8),
       "text/html; charset=windows-1251", "windows-1251"},
  };
  for (const TDetectCase& c : cases)
    EXPECT_EQ(PageCharset(c.page, c.content_type), c.charset) << c.what;
}

struct TLabelCase {
  std::string_view label, charset;
};

// The result is one canonical lower-case name per set, whatever the case, alias, outer spaces or
// quotes of the label. An empty result means that the label names no usable set, and text left
// over after a known name makes the whole label unknown.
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
      {"utf-16le", "utf-16le"},
      {"UTF-16", "utf-16le"},
      {"utf-32", ""},           // reads ASCII as something else
      {"cp866", "ibm866"},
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
  // The refused rows sit one step outside the allowed ranges. After E0 the next byte must be at
  // least A0, since E0 9F BF would spell U+07FF, which fits in two bytes. After ED it must be at
  // most 9F, since ED A0 80 would be U+D800. After F4 it must be at most 8F, since F4 90 80 80
  // would be U+110000. The zero byte needs the sv suffix: a view made from a plain literal stops
  // at the first zero and would be empty.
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
  // The UTF-16 rows give their length because they hold zero bytes. The pair D83D DE00 is 0x10000
  // + (0x3D << 10) + 0x200 = U+1F600. A lone D800 becomes U+FFFD and the "A" after it survives; in
  // the last row the lone DC00 and the odd byte left over give one U+FFFD each. Literals are split
  // before an "A" because a hex escape would take it as another digit.
  const TDecodeCase cases[] = {
      {PrivetCp1251, "windows-1251", "привет"},
      {PrivetKoi8, "koi8-r", "привет"},
      {"plain\r\n", "windows-1251", "plain\r\n"},
      {"", "utf-8", ""},
      {"привет", "utf-8", "привет"},
      {"\xEF\xBB\xBFmark", "utf-8", "mark"},  // a byte-order mark of the set is dropped
      // the standard's index gives 0x98 of windows-1251 its C1 control
      {"a\x98z", "windows-1251", "a\xC2\x98z"},
      {"\x81", "windows-1252", "\xC2\x81"},
      {"\xA0\xFF", "iso-8859-5", "\xC2\xA0џ"},
      {"\x80\xAF", "ibm866", "Ап"},
      // UTF-16, with its marks, pairs and lone surrogates
      {std::string_view("\xFF\xFE" "A\0\x04\x04", 6), "utf-16le", "AЄ"},
      {std::string_view("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), "utf-16be", "A😀"},
      {std::string_view("\x00\xD8\x41\x00", 4), "utf-16le", "\xEF\xBF\xBD" "A"},
      {std::string_view("\x00\xDC\x41", 3), "utf-16le", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const TDecodeCase& c : cases)
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8) << c.charset << ": " << c.bytes;
}

// The Encoding Standard's UTF-8 decoder: one U+FFFD for each maximal part
// of an ill-formed sequence, and the byte that ended it read afresh.
TEST(DecodeToUtf8, Utf8AsTheStandardSays) {
  constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD
  // Gives n replacement characters, three bytes each, so a row states how many errors the decoder
  // must report.
  const auto times = [R](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += R;
    return text;
  };
  // All members own their text: times() and the joins around it return temporaries, which are gone
  // once the array is built.
  struct TUtf8DecodeCase {
    std::string bytes, charset, utf8;
  };
  // The count depends on how far a sequence stays possible. E2 82 is a good beginning, so it gives
  // one U+FFFD. E0 cannot be followed by 80, so E0 80 80 breaks at once and each byte counts
  // alone: three. In EB B8 ED 21, EB B8 is one part, ED another, and 21 is read afresh as "!".
  const TUtf8DecodeCase cases[] = {
      // truncated sequences: one U+FFFD for what there is
      {"\xE2\x82", "utf-8", times(1)},
      {"\xF0\x9F\x98", "utf-8", times(1)},
      {"\xF0\x9F\x98z", "utf-8", times(1) + "z"},
      // overlong forms: the lead byte cannot start them, each byte apart
      {"\xC0\x80", "utf-8", times(2)},
      {"\xC1\xBF", "utf-8", times(2)},
      {"\xE0\x80\x80", "utf-8", times(3)},
      {"\xF0\x80\x80\x80", "utf-8", times(4)},
      // surrogates and past U+10FFFF
      {"\xED\xA0\x80", "utf-8", times(3)},
      {"\xED\xBF\xBF", "utf-8", times(3)},
      {"\xF4\x90\x80\x80", "utf-8", times(4)},
      // F5..FF start nothing
      {"\xF5", "utf-8", times(1)},
      {"\xFF\xFE", "utf-8", times(2)},
      {"\xF8\x88\x80\x80\x80", "utf-8", times(5)},
      // a lead byte before ASCII, before another lead byte, at the end
      {"\xC3" "A", "utf-8", times(1) + "A"},
      {"\xC3\xC3\xA9", "utf-8", times(1) + "é"},
      {"a\xC3", "utf-8", "a" + times(1)},
      {"\xEB\xB8\xED\x21", "utf-8", times(2) + "!"},
      // Unicode's own example of maximal subparts
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "utf-8",
       "a" + times(3) + "b" + times(1) + "c" + times(2) + "d"},
      // stray continuations, and good sequences between bad bytes
      {"\x80\xBF", "utf-8", times(2)},
      {"\xFFпривет\xFF", "utf-8", times(1) + "привет" + times(1)},
  };
  for (const TUtf8DecodeCase& c : cases)
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8) << c.bytes;
}

TEST(DecodeToUtf8, LargeTextsComeOutWhole) {
  // 131072 rounds of seven bytes make pages of 917504 bytes, and twice that in UTF-8, as each
  // letter takes two bytes there. A byte lost or doubled anywhere breaks the comparison.
  constexpr std::size_t Repeats = 1 << 17;
  std::string page, page_koi8, expected;
  // The seventh byte of a round differs in meaning: A3 is ё in KOI8-R, while FF is я in
  // windows-1251. The expected text is written for KOI8-R, and the other is derived from it below.
  for (std::size_t i = 0; i < Repeats; ++i) {
    page += PrivetCp1251;
    page += '\xFF';
    page_koi8 += PrivetKoi8;
    page_koi8 += '\xA3';
    expected += "приветё";
  }
  page.back() = '\xB8';  // the ё that ends the last one
  expected.replace(expected.size() - 2, 2, "ё");
  std::string expected_1251 = expected;
  // Both letters take two bytes in UTF-8, so the replacement shifts nothing and stepping by 2
  // lands just after it.
  for (std::size_t at = 0; (at = expected_1251.find("ё", at)) != std::string::npos; at += 2)
    expected_1251.replace(at, 2, "я");
  // The loop also changed the final letter, but the page ends in B8, which is ё, so that one is
  // put back.
  expected_1251.replace(expected_1251.size() - 2, 2, "ё");
  EXPECT_EQ(DecodeToUtf8(page, "windows-1251"), expected_1251);
  EXPECT_EQ(DecodeToUtf8(page_koi8, "koi8-r"), expected);
  // A lead byte with nothing after it, behind 1310720 ASCII bytes, must still be reported at the
  // end and not dropped.
  EXPECT_EQ(DecodeToUtf8(std::string(10 * Repeats, 'a') + "\xD0", "utf-8"),
            std::string(10 * Repeats, 'a') + "\xEF\xBF\xBD");
}

// An unknown set name throws here, whereas CharsetOfLabel answers the same name with an empty
// string.
TEST(DecodeToUtf8, UnknownSetsFail) {
  EXPECT_THROW(DecodeToUtf8("abc", "no-such-set"), ECharset);
}

TEST(EncodeCp1251, WritesTheCodePagesBytes) {
  EXPECT_EQ(EncodeCp1251("привет"), PrivetCp1251);
  // Pattern syntax in ASCII passes through unchanged, and each other character shrinks to one
  // byte: Ё to A8, ё to B8, № to B9 and the dash to 97.
  EXPECT_EQ(EncodeCp1251("(\\d+) [a-zЁё] №—"), "(\\d+) [a-z\xA8\xB8] \xB9\x97");
  EXPECT_EQ(EncodeCp1251(""), "");
}

struct TEncodeErrorCase {
  std::string_view text;
  std::string_view message_part;
};

// The error must name the character and its code point. In "abc 日本" two characters do not fit, and
// the first is the one reported.
TEST(EncodeCp1251, RefusesWhatItCannotHold) {
  const TEncodeErrorCase cases[] = {
      {"abc 日本", "\"日\" (U+65E5) cannot be written in code page 1251"},
      {"x😀", "(U+1F600)"},
      {"\xFF", "not valid UTF-8"},
  };
  for (const TEncodeErrorCase& c : cases) {
    try {
      EncodeCp1251(c.text);
      // Reached only when the call above returns; without it a missing exception would let the row
      // pass.
      ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const ECharset& error) {
      EXPECT_NE(std::string_view(error.what()).find(c.message_part), std::string_view::npos)
          << error.what();
    }
  }
}

TEST(Cp1251, EveryByteRoundTrips) {
  // Starts at 1 because character 0 does not map back to byte 0; it gets StandInByte, as checked
  // below. The round trip also proves that no two of these bytes share a character, as one of them
  // would then come back wrong.
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char32_t character = Cp1251Character(static_cast<unsigned char>(byte));
    EXPECT_EQ(Cp1251ByteOf(character), byte) << byte;
  }
  EXPECT_EQ(Cp1251ByteOf(0), StandInByte);
  // U+00E9 is below 256, so a conversion that merely cut the character to a byte would return E9,
  // which is й in this code page.
  for (char32_t lacking : {U'中', U'😀', U'\u00E9', U'\uFFFD'})
    EXPECT_EQ(Cp1251ByteOf(lacking), StandInByte);
}

TEST(Cp1251WordChars, TheAsciiOnesThenEveryLetter) {
  const std::string chars = Cp1251WordChars();
  // The order of the ASCII part is fixed as well as its content: digits, small letters, capitals,
  // underscore.
  EXPECT_TRUE(chars.starts_with("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"));
  for (const char letter : EncodeCp1251("ёЁйЙяЯаАґҐїЇўЎјЈџЏµ"))
    EXPECT_NE(chars.find(letter), std::string::npos) << int(static_cast<unsigned char>(letter));
  for (const char other : EncodeCp1251("—№«» \u00A0€,.;"))
    EXPECT_EQ(chars.find(other), std::string::npos) << int(static_cast<unsigned char>(other));
  // 63 is 10 digits, 52 ASCII letters and the underscore. 95 is the 64 letters from А to я plus
  // the 31 other letters of the code page, µ among them. The exact size catches a repeated or
  // extra character that the samples above would miss.
  EXPECT_EQ(chars.size(), 63u + 95u);
}

}  // namespace
}  // namespace morvane
