// The default case inversion against the code page itself: the Unicode
// letters of code page 1251 and their case partners, found through iconv.
#include <gtest/gtest.h>

#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <optional>
#include <string>

#include "engine/Pattern.h"

namespace morvane {
namespace {

// One conversion direction of iconv, closed when done.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TConverter() {
    if (Usable()) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole text converted, or nothing when any of it has no counterpart.
  std::optional<std::string> Convert(const std::string& text) const {
    std::string in = text;
    std::string out(16 * text.size() + 16, '\0');
    char* in_pos = in.data();
    std::size_t in_left = in.size();
    char* out_pos = out.data();
    std::size_t out_left = out.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_pos, &in_left, &out_pos, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// Every cased letter of the code page, upper-case and lower-case in step.
constexpr const char* UpperLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
    "ЁЂЃЉЊЌЋЏЎЈҐЄЇІЅ";
constexpr const char* LowerLetters =
    "abcdefghijklmnopqrstuvwxyz"
    "абвгдежзийклмнопрстуфхцчшщъыьэюя"
    "ёђѓљњќћџўјґєїіѕ";

TEST(FlipCase, SwapsEveryLetterPairOfTheCodePage) {
  TConverter to_cp1251("CP1251", "UTF-8");
  if (!to_cp1251.Usable()) GTEST_SKIP() << "iconv has no CP1251";
  const std::string upper = to_cp1251.Convert(UpperLetters).value();
  const std::string lower = to_cp1251.Convert(LowerLetters).value();
  ASSERT_EQ(upper.size(), 26u + 32u + 15u);
  ASSERT_EQ(lower.size(), upper.size());
  std::array<int, 256> partner;
  for (int c = 0; c < 256; ++c) partner[c] = c;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    partner[static_cast<unsigned char>(upper[i])] = static_cast<unsigned char>(lower[i]);
    partner[static_cast<unsigned char>(lower[i])] = static_cast<unsigned char>(upper[i]);
  }
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(TPattern::FlipCase(static_cast<unsigned char>(c)), partner[c]) << "code " << c;
  }
}

// The rule itself, over the library's Unicode case mapping: upper case when
// that changes the character, else lower case; a result outside the code
// page counts as no change.
class TLocale {
 public:
  explicit TLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~TLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

std::optional<wint_t> Decode(const std::string& utf8) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t used = std::mbrtowc(&wide, utf8.data(), utf8.size(), &state);
  if (used == 0 || used != utf8.size()) return std::nullopt;
  return static_cast<wint_t>(wide);
}

std::string Encode(wint_t wide) {
  std::mbstate_t state{};
  char bytes[8];
  const std::size_t used = std::wcrtomb(bytes, static_cast<wchar_t>(wide), &state);
  return used == static_cast<std::size_t>(-1) ? std::string() : std::string(bytes, used);
}

TEST(FlipCase, FollowsTheUnicodeCaseMapping) {
  TLocale locale("C.UTF-8");
  TConverter to_utf8("UTF-8", "CP1251");
  TConverter to_cp1251("CP1251", "UTF-8");
  if (!locale.ok() || !to_utf8.Usable() || !to_cp1251.Usable()) GTEST_SKIP() << "no UTF-8 locale or CP1251";
  for (int c = 1; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    int expected = c;
    const auto utf8 = to_utf8.Convert(byte);
    const auto wide = utf8 ? Decode(*utf8) : std::nullopt;
    if (wide) {
      for (wint_t mapped : {std::towupper(*wide), std::towlower(*wide)}) {
        if (mapped == *wide) continue;
        const auto back = to_cp1251.Convert(Encode(mapped));
        if (back && back->size() == 1) {
          expected = static_cast<unsigned char>((*back)[0]);
          break;
        }
      }
    }
    EXPECT_EQ(TPattern::FlipCase(static_cast<unsigned char>(c)), expected) << "code " << c;
  }
  EXPECT_EQ(TPattern::FlipCase(0), 0);
}

}  // namespace
}  // namespace morvane
