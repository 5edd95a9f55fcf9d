// The projection of a page and the texts cut back from it.
#include <gtest/gtest.h>

#include "app/text/CodePage1251.h"
#include "app/text/PageText.h"

namespace morvane {
namespace {

TPageText Utf8Page(std::string text) {
  return TPageText::Decode(std::make_shared<const std::string>(std::move(text)), "utf-8");
}

TEST(PageText, OneBytePerCharacter) {
  // 14 is the length in bytes: 1 for a, 2 each for Ж and ё, 3 for 中, 4 for 😀, and 1 each for the
  // zero and z. They make 7 characters, hence 7 bytes of projection, where 中, 😀 and the zero all
  // become 98.
  const TPageText page = Utf8Page(std::string("aЖё中😀\0z", 14));
  EXPECT_EQ(page.Projection(), std::string("a\xC6\xB8\x98\x98\x98z", 7));
  EXPECT_EQ(page.Characters(1, 2), "Жё");
  EXPECT_EQ(page.Characters(3, 1), "中");
  EXPECT_EQ(page.Characters(4, 1), "😀");
  EXPECT_EQ(page.Characters(5, 1), std::string_view("\0", 1));
  // cut to the characters there are
  EXPECT_EQ(page.Characters(6, 10), "z");
  // A start at or past the end gives an empty text, not an error.
  EXPECT_EQ(page.Characters(7, 1), "");
  EXPECT_EQ(page.Characters(99, 1), "");
}

TEST(PageText, CutsAnyStretchOfALongPage) {
  // Characters of every length, and ASCII runs long enough for the quick
  // path, crossing the marks the page keeps every 64 characters.
  const std::string alphabet[] = {"a", "Ж", "中", "😀", std::string(1, '\0'), "b"};
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < 3000; ++i) {
    // In every 50 characters the first 20 are an ASCII run from c to v, all different, so a cut
    // that is off by one shows.
    if (i % 50 < 20)
      characters.push_back(std::string(1, static_cast<char>('c' + i % 20)));
    else
      characters.push_back(alphabet[(i * i + i / 7) % std::size(alphabet)]);
  }
  std::string text;
  for (const std::string& character : characters) text += character;
  const TPageText page = Utf8Page(text);
  ASSERT_EQ(page.Projection().size(), characters.size());
  // 13 shares no factor with 64, so the starts fall on every offset between two marks. The last
  // start, 2990, leaves 10 characters for the longer counts.
  for (std::size_t first = 0; first < characters.size(); first += 13) {
    for (std::size_t count : {0u, 1u, 7u, 64u, 65u, 200u}) {
      std::string expected;
      for (std::size_t i = first; i < std::min(first + count, characters.size()); ++i)
        expected += characters[i];
      ASSERT_EQ(page.Characters(first, count), expected) << first << "+" << count;
    }
  }
}

TEST(PageText, AWindows1251PageProjectsToItsOwnBytes) {
  std::string bytes;
  for (unsigned byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  const TPageText page =
      TPageText::Decode(std::make_shared<const std::string>(bytes), "windows-1251");
  std::string expected = bytes;
  // Zero is the one byte that changes; the other 255 project to themselves.
  expected[0] = static_cast<char>(StandInByte);
  EXPECT_EQ(page.Projection(), expected);
}

TEST(PageText, SharesTextThatNeedsNoDecoding) {
  const auto bytes = std::make_shared<const std::string>("<p>привет</p>");
  // Comparing the pointers proves that the very same string is kept, not an equal copy.
  EXPECT_EQ(TPageText::Decode(bytes, "utf-8").SharedText(), bytes);
  const auto marked = std::make_shared<const std::string>("\xEF\xBB\xBF<p>");
  EXPECT_EQ(TPageText::Decode(marked, "utf-8").Text(), "<p>");
}

}  // namespace
}  // namespace morvane
