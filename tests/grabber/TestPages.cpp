// The served pages. The windows-1251 bytes are written out by hand, so that
// no conversion under test makes its own test input.
#include "TestPages.h"

namespace morvane::test {

namespace {

// Builds the test pages and registers a route for each with ServePages. Most routes go through
// Serve, which answers with a fixed body and content type; "/gone" and "/cut" have handlers of
// their own because they need a status or a broken transfer. The Russian pages are joined from a
// common head, an optional charset tag and a body in one of two encodings, so that they differ
// only in bytes and label.
constexpr std::string_view RussianHeadUtf8 = "<html><head>\n";
constexpr std::string_view MetaCharset1251 = "<meta charset=\"windows-1251\">\n";

constexpr std::string_view RussianBodyUtf8 =
    "<meta name=\"description\" content=\"Тестовая страница\">\n"
    "<title>Привет, мир</title>\n"
    "</head><body><p>Скажите привет: admin@example.org</p>\n"
    "</body></html>\n";

// Keep this in step with RussianBodyUtf8, as the tests expect the same text from both. A hex
// escape takes in every hex digit after it, so a plain letter from a to f must not directly follow
// one; split the literal there.
constexpr std::string_view RussianBody1251 =
    "<meta name=\"description\" content=\"\xD2\xE5\xF1\xF2\xEE\xE2\xE0\xFF "
    "\xF1\xF2\xF0\xE0\xED\xE8\xF6\xE0\">\n"
    "<title>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0</title>\n"
    "</head><body><p>\xD1\xEA\xE0\xE6\xE8\xF2\xE5 \xEF\xF0\xE8\xE2\xE5\xF2: "
    "admin@example.org</p>\n"
    "</body></html>\n";

void Serve(httplib::Server& routes, const std::string& path, std::string page,
           const std::string& content_type) {
  // The handler owns its copy of the page and copies it into each response, so a route can be
  // asked any number of times.
  routes.Get(path, [page = std::move(page), content_type](const httplib::Request&,
                                                          httplib::Response& response) {
    response.set_content(page, content_type);
  });
}

std::string Joined(std::string_view a, std::string_view b, std::string_view c = "") {
  return std::string(a) + std::string(b) + std::string(c);
}

}  // namespace

// Initialised at compile time from a literal, so that StartRequestTest's RichBoxes can copy it
// during static initialisation, whatever the order of the source files.
const std::string_view RichPage =
    "<html><head>\n"
    "<meta name=\"description\" content=\"A test page\">\n"
    "<meta name=\"keywords\" content=\"one, two\">\n"
    "<script type=\"text/javascript\">var x = 1;</script>\n"
    "</head><body>\n"
    "<a href=\"http://example.org/a\">A</a> <a href=http://example.org/b>B</a>\n"
    "Write to admin@example.org or info@example.org.\n"
    "<p>Code: 42-17</p>\n"
    "</body></html>\n";

std::string RussianPageUtf8() { return Joined(RussianHeadUtf8, RussianBodyUtf8); }

// 13 + 1 + 13 = 27 bytes. The length must be given, or the string would end at the zero byte;
// change it along with the text.
std::string ZeroPage() { return std::string("<p>a@b.cd</p>\0<p>c@d.ef</p>", 27); }

void ServePages(httplib::Server& routes) {
  Serve(routes, "/rich", std::string(RichPage), "text/html");
  Serve(routes, "/ru-utf8", RussianPageUtf8(), "text/html");
  Serve(routes, "/ru-meta", Joined(RussianHeadUtf8, MetaCharset1251, RussianBody1251), "text/html");
  Serve(routes, "/ru-header", Joined(RussianHeadUtf8, RussianBody1251),
        "text/html; charset=windows-1251");
  Serve(routes, "/ru-unlabelled", Joined(RussianHeadUtf8, RussianBody1251), "text/html");
  Serve(routes, "/страница", RussianPageUtf8(), "text/html");
  Serve(routes, "/empty", std::string(EmptyPage), "text/html");
  Serve(routes, "/marker", "***", "text/plain");
  Serve(routes, "/marker-zero", std::string("***\0tail", 8), "text/plain");
  Serve(routes, "/zero", ZeroPage(), "text/html");
  routes.Get("/gone", [](const httplib::Request&, httplib::Response& response) {
    response.status = 410;
    response.set_content(std::string(GonePage), "text/html");
  });
  // Announces more than it sends, then closes.
  routes.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        CutAnnounced, "application/octet-stream",
        [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // The first call sends the 23 bytes of CutPart. The next comes with offset 23, and false
          // then ends the transfer far short of the 5000 announced.
          if (offset > 0) return false;
          sink.write(CutPart.data(), CutPart.size());
          return true;
        });
  });
}

}  // namespace morvane::test
