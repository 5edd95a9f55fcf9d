// The renderer's parts on their own (what a page may fetch, which pages are
// rendered, the browser's command line), and TRenderer in this process with
// a tab that hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/crawl/BrowserRequests.h"
#include "app/render/BrowserProgram.h"
#include "app/render/PageRender.h"
#include "app/render/Renderer.h"
#include "app/render/RequestRules.h"
#include "tests/render/ScriptSite.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

TEST(RequestRules, VerdictsByKindAndAddress) {
  const TNavigationRule same_host = [](const std::string& address) {
    return OffSite(address, "http://site.test/page");
  };
  struct TCase {
    std::string type, address, accept;
    TRequestVerdict verdict;
  };
  const std::vector<TCase> cases = {
      {"Script", "http://cdn.test/app.js", "*/*", TRequestVerdict::Continue},
      {"XHR", "https://api.test/data", "*/*", TRequestVerdict::Continue},
      {"Fetch", "ftp://site.test/data", "*/*", TRequestVerdict::Refuse},
      {"Stylesheet", "file:///etc/passwd", "text/css", TRequestVerdict::Refuse},
      {"Image", "http://site.test/a.png", "image/webp", TRequestVerdict::Refuse},
      {"Font", "http://site.test/f.woff", "*/*", TRequestVerdict::Refuse},
      {"Media", "http://site.test/v.mp4", "*/*", TRequestVerdict::Refuse},
      {"Other", "http://site.test/favicon.ico", "image/avif,image/webp,*/*", TRequestVerdict::Refuse},
      {"Document", "http://site.test/next", "text/html", TRequestVerdict::Continue},
      {"Document", "HTTP://SITE.TEST:8080/next", "text/html", TRequestVerdict::Continue},
      {"Document", "http://other.test/", "text/html", TRequestVerdict::Stay},
      {"Document", "http://user@other.test/", "text/html", TRequestVerdict::Stay},
      {"Document", "javascript:alert(1)", "", TRequestVerdict::Stay},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(VerdictFor({c.address, c.type, c.accept}, same_host), c.verdict) << c.type << " " << c.address;
  EXPECT_EQ(VerdictFor({"http://other.test/", "Document", ""}, nullptr), TRequestVerdict::Continue);
  EXPECT_FALSE(OffSite("http://[::1]:81/x", "https://[::1]/"));
  EXPECT_TRUE(OffSite("http://site.test.evil/", "http://site.test/"));
}

TEST(RequestRules, RenderablePagesAndTheirCharset) {
  TFetchedPage page;
  page.ok = true;
  page.final_address = "https://site.test/";
  for (const std::string type : {"", "text/html", "Text/HTML; charset=koi8-r", "application/xhtml+xml"}) {
    page.content_type = type;
    EXPECT_TRUE(Renderable(page)) << type;
  }
  for (const std::string type : {"application/json", "text/plain", "image/png"}) {
    page.content_type = type;
    EXPECT_FALSE(Renderable(page)) << type;
  }
  page.content_type = "text/html";
  page.final_address = "ftp://site.test/index.html";
  EXPECT_FALSE(Renderable(page));
  page.final_address = "https://site.test/";
  page.ok = false;
  EXPECT_FALSE(Renderable(page));

  page.content_type = "text/html; charset=utf-8";
  ChooseCharset(page, "windows-1251");
  EXPECT_EQ(page.content_type, "text/html; charset=windows-1251");
  page.content_type = "";
  ChooseCharset(page, "koi8-r");
  EXPECT_EQ(page.content_type, "text/html; charset=koi8-r");
  ChooseCharset(page, "");
  EXPECT_EQ(page.content_type, "text/html; charset=koi8-r");
}

TEST(RequestRules, Base64) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64(std::string("\0\xff\xfe", 3)), "AP/+");
}

TEST(BrowserProgram, SandboxOffOnlyAsRoot) {
  const auto has = [](const std::vector<std::string>& arguments, std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
  };
  const std::vector<std::string> user = BrowserArguments("/usr/bin/chromium", "/tmp/p", false, 9);
  const std::vector<std::string> root = BrowserArguments("/usr/bin/chromium", "/tmp/p", true, 9);
  EXPECT_EQ(user.front(), "/usr/bin/chromium");
  EXPECT_TRUE(has(user, "--remote-debugging-pipe"));
  EXPECT_TRUE(has(user, "--headless"));
  EXPECT_TRUE(has(user, "--user-data-dir=/tmp/p"));
  EXPECT_FALSE(has(user, "--no-sandbox"));
  EXPECT_TRUE(has(root, "--no-sandbox"));
  EXPECT_FALSE(FindBrowser("/nonexistent/chromium"));
  EXPECT_FALSE(FindBrowser(test::TNotAProgram().Path()));
  EXPECT_EQ(FindBrowser("/bin/true"), "/bin/true");
  // A launcher script on the PATH is passed over for the binary it runs.
  if (const std::optional<std::string> found = FindBrowser()) {
    std::ifstream file(*found, std::ios::binary);
    char head[2] = {};
    file.read(head, 2);
    EXPECT_FALSE(head[0] == '#' && head[1] == '!') << *found;
  }
}

TFetchedPage Downloaded(const std::string& address) {
  TCurlPageSource download;
  return download.Fetch(address);
}

// A tab whose script never yields fails its page; the browser ends the tab,
// and the next page renders in the same browser.
TEST(Renderer, HungTabFailsItsPageOnly) {
  const std::optional<std::string> browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no Chromium on the PATH";
  test::TScriptSite site({{"/hang", test::ScriptPage("for (;;) {}")},
                          {"/fine", test::ScriptPage("document.title = 'fine';", "<p>fine</p>")}});
  TRenderSettings settings;
  settings.browser = *browser;
  settings.wait = 500ms;
  settings.answer = 1s;
  TRenderer renderer(settings);
  TOwnPageRequests requests{TFetchSettings()};
  const std::atomic<bool> cancelled{false};
  const TFetchedPage hung = renderer.Render(Downloaded(site.Url("/hang")), nullptr, cancelled, requests);
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.reason_code, TReasonCode::Render);
  EXPECT_NE(hung.error.find("did not answer"), std::string::npos) << hung.error;
  const TFetchedPage fine = renderer.Render(Downloaded(site.Url("/fine")), nullptr, cancelled, requests);
  EXPECT_TRUE(fine.ok) << fine.error;
  EXPECT_TRUE(fine.rendered);
  EXPECT_NE(fine.body.find("<title>fine</title>"), std::string::npos) << fine.body;
  EXPECT_EQ(renderer.Starts(), 1u);
}

// A document over the page bound fails as a download over it does.
TEST(Renderer, DocumentOverTheBound) {
  const std::optional<std::string> browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no Chromium on the PATH";
  test::TScriptSite site({{"/grow", test::ScriptPage("document.body.append('x'.repeat(200000));")}});
  TRenderSettings settings;
  settings.browser = *browser;
  settings.max_page_bytes = 100000;
  TRenderer renderer(settings);
  TOwnPageRequests requests{TFetchSettings()};
  const std::atomic<bool> cancelled{false};
  const TFetchedPage page = renderer.Render(Downloaded(site.Url("/grow")), nullptr, cancelled, requests);
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.reason_code, TReasonCode::TooLarge);
  EXPECT_EQ(page.error, TooLargeReason(100000));
}

}  // namespace
}  // namespace morvane
