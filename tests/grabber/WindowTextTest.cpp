// What the window says and finds, without a window: the find bar's search
// and its case folding, the status line's sentences, and the Russian words
// for failures by their codes.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <memory>

#include "app/text/Charset.h"
#include "app/fetch/RussianText.h"
#include "app/page/StatusLine.h"
#include "app/text/TextFind.h"
#include "app/text/Utf8.h"

namespace morvane {
namespace {

std::shared_ptr<const std::string> Shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

TEST(FoldedCase, FoldsLettersAndKeepsEveryLength) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ABC xyz", "abc xyz"},
      {"ПРИВЕТ Ёж Ѐ", "привет ёж ѐ"},
      {"ÀÉÎÕÜ ×", "àéîõü ×"},  // the sign of multiplication is no letter
      {"ĀĂŁŽ", "āăłž"},
      {"ΑΒΓ Ά", "αβγ ά"},
      {"ԱԲ", "աբ"},
      {"İ ẞ 日本 😀", "İ ẞ 日本 😀"},  // another length of the other case, or none
      {"\xFF\xD0", "\xFF\xD0"},            // bytes that begin no letter stay
  };
  for (const auto& [text, folded] : cases) {
    EXPECT_EQ(FoldedCase(text), folded) << text;
    EXPECT_EQ(FoldedCase(text).size(), text.size()) << text;
  }
}

struct TFindCase {
  std::string_view needle;
  std::size_t from;
  TFindWay way;
  TLetterCase letter_case;
  std::optional<std::size_t> offset;
  bool wrapped = false;
};

TEST(TextFind, ForwardBackAndRound) {
  //                          0         10        20
  const auto text = Shared("Один один ОДИН\r\nодин");  // Cyrillic: two bytes a letter
  const TFindWay F = TFindWay::Forward, B = TFindWay::Back;
  const TLetterCase Any = TLetterCase::Ignored, Exact = TLetterCase::Matters;
  const TFindCase cases[] = {
      {"один", 0, F, Any, 0},
      {"один", 1, F, Any, 9},
      {"один", 19, F, Any, 28},
      {"один", 29, F, Any, 0, true},
      {"один", 0, F, Exact, 9},
      {"ОДИН", 0, F, Exact, 18},
      {"один", 28, B, Any, 18},
      {"один", 0, B, Any, 28, true},
      {"один", 9, B, Exact, 28, true},
      {"два", 0, F, Any, std::nullopt},
      {"", 0, F, Any, std::nullopt},
      {"один", 1000, F, Any, 0, true},  // past the end: round to the first
  };
  TTextFind find;
  for (const TFindCase& c : cases) {
    const std::optional<TTextFound> found = find.Find(text, c.needle, c.from, c.way, c.letter_case);
    ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.needle << " from " << c.from;
    if (!found) continue;
    EXPECT_EQ(found->offset, *c.offset) << c.needle << " from " << c.from;
    EXPECT_EQ(found->wrapped, c.wrapped) << c.needle << " from " << c.from;
  }
  // A new text is folded anew, not the last one's copy searched.
  EXPECT_EQ(find.Find(Shared("x ОДИН"), "один", 0, F, Any)->offset, 2u);
}

TEST(HttpStatusInRussian, ItsSenseOrItsClass) {
  const std::pair<long, std::string_view> cases[] = {
      {200, "HTTP 200 — OK"},
      {301, "HTTP 301 — перемещена навсегда"},
      {404, "HTTP 404 — страница не найдена"},
      {410, "HTTP 410 — страница удалена"},
      {503, "HTTP 503 — сервис недоступен"},
      {299, "HTTP 299 — успешно"},
      {499, "HTTP 499 — ошибка запроса"},
      {599, "HTTP 599 — ошибка сервера"},
      {999, "HTTP 999 — необычный ответ"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(HttpStatusInRussian(status), text);
}

TEST(DownloadFailureInRussian, ByLibcurlsCodeThenByKind) {
  TFetchSettings bounds;
  bounds.max_page_bytes = 1024 * 1024;
  bounds.stall_timeout_seconds = 30;
  const std::string address = "http://example.org:8080/page";
  struct TCase {
    TReason reason;
    std::string_view text;
  };
  const TCase cases[] = {
      {{"x", TReasonCode::Dns, CURLE_COULDNT_RESOLVE_HOST},
       "Сайт не найден: имени «example.org» нет или нет связи с сервером имён (DNS)"},
      {{"x", TReasonCode::Connect, CURLE_COULDNT_CONNECT},
       "Не удалось соединиться: сервер «example.org» отказал в соединении или недоступен"},
      {{"x", TReasonCode::Timeout, CURLE_OPERATION_TIMEDOUT},
       "Время вышло: сервер «example.org» не ответил вовремя"},
      {{"x", TReasonCode::Tls, CURLE_PEER_FAILED_VERIFICATION},
       "Сертификат сайта не прошёл проверку: соединение с сервером «example.org» не защищено"},
      {{"x", TReasonCode::TooLarge, CURLE_FILESIZE_EXCEEDED}, "Страница больше предела в 1,0 МБ"},
      // our own bounds stop the transfer through its callbacks
      {{"x", TReasonCode::TooLarge, CURLE_WRITE_ERROR}, "Страница больше предела в 1,0 МБ"},
      {{"x", TReasonCode::Timeout, CURLE_ABORTED_BY_CALLBACK},
       "Время вышло: данные не приходили 30 с или шли слишком медленно"},
      {{"x", TReasonCode::Cancelled, CURLE_ABORTED_BY_CALLBACK}, "Загрузка отменена"},
      // the rest by kind
      {{"x", TReasonCode::Tls, CURLE_SSL_CIPHER}, "Ошибка защищённого соединения (TLS)"},
      {{"x", TReasonCode::Other, CURLE_BAD_CONTENT_ENCODING}, "Страницу не удалось загрузить"},
      // a redirect the crawl would not follow, by where it led
      {{"x", TReasonCode::Scope, 0, "http://b.org/"},
       "Перенаправляет на http://b.org/, за пределы обхода"},
      {{"x", TReasonCode::Other, 0, "http://example.org/"},
       "Перенаправляет на http://example.org/, а эту страницу обход загружает сам"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DownloadFailureInRussian(c.reason, address, bounds), c.text) << c.reason.curl_code;
}

TEST(StatusLine, TimesAsTheLineShowsThem) {
  using std::chrono::milliseconds;
  EXPECT_EQ(SecondsText(milliseconds(0)), "0,0 с");
  EXPECT_EQ(SecondsText(milliseconds(449)), "0,4 с");
  EXPECT_EQ(SecondsText(milliseconds(9999)), "9,9 с");
  EXPECT_EQ(SecondsText(milliseconds(12'345)), "12 с");
  EXPECT_FALSE(RunningStatusLine(20 * 1024).failure);
  EXPECT_EQ(RunningStatusLine(20 * 1024).text, "Загрузка… получено 20,0 КБ");
}

// Every set the menu offers is one the decoder takes here, named as it
// names them, and the sets a Russian page may need come first.
TEST(MenuCharsets, EveryOneDecodes) {
  for (const TMenuCharset& charset : MenuCharsets)
    EXPECT_EQ(CharsetOfLabel(charset.charset), charset.charset);
  for (std::string_view common : {"utf-8", "utf-16le", "utf-16be", "windows-1251", "koi8-r",
                                  "ibm866", "iso-8859-5", "windows-1252"}) {
    const auto found = std::find_if(MenuCharsets.begin(), MenuCharsets.end(),
                                    [&](const TMenuCharset& c) { return c.charset == common; });
    ASSERT_NE(found, MenuCharsets.end()) << common;
    EXPECT_TRUE(found->common) << common;
  }
  EXPECT_EQ(CharsetCaption("koi8-r"), "KOI8-R");
  EXPECT_EQ(CharsetCaption("x-unknown"), "x-unknown");
}

}  // namespace
}  // namespace morvane
