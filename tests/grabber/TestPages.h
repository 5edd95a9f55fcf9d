// Pages that the grabber's tests serve, and what the boxes show for them.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace morvane::test {

// Something for every box; ASCII. Served at "/rich".
extern const std::string_view RichPage;

// Russian text, UTF-8 in the source: the description and the "привет" that
// an own pattern looks for. Served at "/ru-utf8" as UTF-8, at "/ru-meta" in
// windows-1251 with a meta charset, at "/ru-header" in windows-1251 named
// only by the Content-Type header, and at "/ru-unlabelled" in windows-1251
// with no label at all; "/страница" serves it as UTF-8 too.
inline constexpr std::string_view RussianDescription = "Тестовая страница";
inline constexpr std::string_view RussianPrivet = "привет";
std::string RussianPageUtf8();

// Further routes: "/empty" (a page with nothing to find), "/marker" ("***"),
// "/marker-zero" ("***" then a zero byte and more), "/zero" (a page whose
// second half lies behind a zero byte).
inline constexpr std::string_view EmptyPage = "<p>nothing to see</p>";
// "/gone" answers 410 with a page; "/cut" announces CutAnnounced bytes and
// closes after CutPart.
inline constexpr std::string_view GonePage = "<p>gone: write to gone@example.org</p>";
inline constexpr std::string_view CutPart = "<p>part@example.org</p>";
inline constexpr std::size_t CutAnnounced = 5000;
std::string ZeroPage();

void ServePages(httplib::Server& routes);

}  // namespace morvane::test
