// The renderer's parts on their own (what a page may fetch, which pages are
// rendered, the browser's command line), and TRenderer in this process with
// a tab that hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/crawl/BrowserRequests.h"
#include "app/render/BrowserProcess.h"
#include "app/render/BrowserProgram.h"
#include "app/render/DevTools.h"
#include "app/render/PageRender.h"
#include "app/render/Renderer.h"
#include "app/render/RequestRules.h"
#include "tests/render/ScriptSite.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

// Fetches with a curl source made for this one call, so nothing carries over from one download to
// the next. The result is the page as the server sent it, before a script has run, which is what
// the renderer takes as its starting point.
TFetchedPage Downloaded(const std::string& address) {
  TCurlPageSource download;
  return download.Fetch(address);
}

// A renderer in this process, whose pages' requests go as a single page's
// do, with fetch's settings.
struct TInProcess {
  // The two settings bound different things: settings go to the renderer, fetch only to the
  // requests that a page makes while it renders. A test that limits a single request therefore
  // sets fetch, and one that limits a page's total sets settings.
  explicit TInProcess(TRenderSettings settings, const TFetchSettings& fetch = {})
      : renderer(std::move(settings)), requests(fetch) {}
  // Each call downloads the page first and hands the result to the renderer with the address it
  // was asked for. The site thus sees a plain download before the browser has any part in it.
  TFetchedPage Render(const test::TScriptSite& site, const std::string& path) {
    return renderer.Render(Downloaded(site.Url(path)), site.Url(path), nullptr, cancelled, requests);
  }
  // Held for the life of the struct, so two calls of Render on one object go to the same renderer,
  // and Starts() can tell whether the second needed a new browser.
  TRenderer renderer;
  TOwnPageRequests requests;
  // Const and false: no render in these tests is cancelled from outside, so a page ends by
  // settling, failing or running out of time.
  const std::atomic<bool> cancelled{false};
};

TEST(RequestRules, VerdictsByKindAndAddress) {
  // True means the address lies off the page's host; for a Document request that gives Stay, where
  // a refused subresource gives Refuse.
  const TNavigationRule same_host = [](const std::string& address) {
    return OffSite(address, "http://site.test/page");
  };
  struct TCase {
    std::string type, address, accept;
    TRequestVerdict verdict;
  };
  // The scheme counts even on the page's own host, as the ftp row shows. The favicon comes as
  // "Other", so its type alone doesn't mark it as a picture. In the Document rows the case of
  // scheme and host and the port make no difference, and a user name before the @ is not taken for
  // the host.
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
  // Without a navigation rule, the same kind of address that got Stay above is let through.
  EXPECT_EQ(VerdictFor({"http://other.test/", "Document", ""}, nullptr), TRequestVerdict::Continue);
  // A bracketed IPv6 host contains colons of its own, so the port has to be cut off after the
  // bracket: [::1]:81 and [::1] are one host, whatever the scheme.
  EXPECT_FALSE(OffSite("http://[::1]:81/x", "https://[::1]/"));
  // Hosts are compared whole; a name that merely begins with the site's name is another host.
  EXPECT_TRUE(OffSite("http://site.test.evil/", "http://site.test/"));
}

TEST(RequestRules, RenderablePagesAndTheirCharset) {
  TFetchedPage page;
  page.ok = true;
  page.final_address = "https://site.test/";
  // A page without a content type counts as HTML, and neither letter case nor parameters after the
  // type matter.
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
  // The address is put back to one that passes, so that ok alone decides the next check.
  page.final_address = "https://site.test/";
  page.ok = false;
  EXPECT_FALSE(Renderable(page));

  page.content_type = "text/html; charset=utf-8";
  ChooseCharset(page, "windows-1251");
  EXPECT_EQ(page.content_type, "text/html; charset=windows-1251");
  page.content_type = "";
  ChooseCharset(page, "koi8-r");
  EXPECT_EQ(page.content_type, "text/html; charset=koi8-r");
  // An empty choice leaves the type alone, so the koi8-r set by the step before must still be
  // there.
  ChooseCharset(page, "");
  EXPECT_EQ(page.content_type, "text/html; charset=koi8-r");
}

TEST(RequestRules, Base64) {
  // The last row gives its length because a zero byte would end a plain literal. Its bits 00 FF FE
  // split into 0, 15, 63 and 62, which are A, P, / and +, so it covers both of the alphabet's
  // symbols.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64(bytes), text);
    EXPECT_EQ(FromBase64(text), bytes) << text;
  }
  // In order: a length that is no multiple of four, one character that can't make up a byte, a
  // character outside the alphabet, and data after the padding.
  for (const std::string bad : {"Zg=", "Z===", "Zg!=", "ab=c"}) EXPECT_FALSE(FromBase64(bad)) << bad;
}

// A paused request as our download sends it, and an answer as the tab gets it.
TEST(Interception, PausedRequestsAndTheirAnswers) {
  const TDevTools::TJson request = TDevTools::TJson::parse(R"({
    "url": "http://site.test/api", "method": "POST",
    "headers": {"Accept": "*/*", "User-Agent": "HeadlessChrome", "Cookie": "sid=1; written=2; bad=\u0001",
                "Content-Type": "application/octet-stream", "Accept-Encoding": "br", "Connection": "close",
                "X-Long": "v\nInjected: 1"},
    "postData": "lossy", "postDataEntries": [{"bytes": "aGVs"}, {"bytes": "bG8A"}]})");
  TBrowserJarNames jar_names;
  jar_names.Add({"sid"});
  const TPausedParts paused = PartsOfPaused(request, jar_names);
  ASSERT_TRUE(paused.parts) << paused.problem;
  EXPECT_EQ(paused.parts->method, "POST");
  // The body comes from postDataEntries, each decoded and then joined: "aGVs" is "hel" and "bG8A"
  // is "lo" with a zero byte. The postData text is ignored, and the length 6 keeps that last byte
  // in the comparison.
  EXPECT_EQ(paused.parts->body, std::string("hello\0", 6));
  // Of three cookies one is left: sid is among the jar's names, and the value of bad holds a
  // control character.
  EXPECT_EQ(paused.parts->cookies, "written=2");
  // X-Long is dropped because the line break in its value would start a header of its own.
  EXPECT_EQ(paused.parts->headers,
            (std::vector<std::string>{"Accept: */*", "Content-Type: application/octet-stream"}));
  // A method with spaces in it, or a body that doesn't decode, fails the whole request; nothing is
  // sent in a shortened form.
  EXPECT_FALSE(PartsOfPaused(TDevTools::TJson::parse(R"({"method": "GET /x HTTP/1.1"})"), jar_names).parts);
  EXPECT_FALSE(PartsOfPaused(TDevTools::TJson::parse(R"({"postDataEntries": [{"bytes": "!"}]})"), jar_names).parts);

  TFetchedPage answer;
  answer.ok = true;
  answer.status = 302;
  answer.body = "moved";
  answer.headers = {"Location: /next", "Content-Encoding: gzip", "Content-Length: 99",
                    "Set-Cookie: a=1; Path=/", "set-cookie:  b =2", "Set-Cookie: ; x"};
  const std::optional<TDevTools::TJson> fulfilled = Fulfilment(answer);
  ASSERT_TRUE(fulfilled);
  EXPECT_EQ((*fulfilled)["responseCode"], 302);
  EXPECT_EQ((*fulfilled)["body"], Base64("moved"));
  // Six headers go in and four come out: the encoding and the length are left out, since 99
  // doesn't describe the five bytes of "moved". The Set-Cookie lines all stay.
  EXPECT_EQ((*fulfilled)["responseHeaders"].size(), 4u) << fulfilled->dump();
  EXPECT_EQ((*fulfilled)["responseHeaders"][0], TDevTools::TJson({{"name", "Location"}, {"value", "/next"}}));
  // The header's name is matched in any case, blanks around a cookie's name are trimmed, and a
  // cookie without a name is skipped.
  EXPECT_EQ(CookiesSet(answer.headers), (std::vector<std::string>{"a", "b"}));
  // An answer cut short is not passed off as a whole one: the tab gets a failed request instead.
  answer.partial = true;
  EXPECT_FALSE(Fulfilment(answer));
  EXPECT_EQ(FailureReason(answer), "ConnectionClosed");
  answer = TFetchedPage();
  answer.reason_code = TReasonCode::TooLarge;
  EXPECT_FALSE(Fulfilment(answer));
  EXPECT_EQ(FailureReason(answer), "BlockedByClient");
}

// The browser itself reaches no server: a tab whose requests are not
// intercepted (none is here) fails to load what our downloads fetch at once.
TEST(BrowserProgram, TheBrowserOpensNoConnectionOfItsOwn) {
  const std::optional<std::string> browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no Chromium on the PATH";
  test::TScriptSite site({{"/", test::ScriptPage("", "<p>direct</p>")}});
  // Shows that the server answers, and sets the count to 1; the same count at the end then means
  // that neither navigation arrived.
  ASSERT_TRUE(Downloaded(site.Url("/")).ok);
  EXPECT_EQ(site.Count("/"), 1);
  TBrowserProcess process(*browser);
  TDevTools devtools(process.CommandFd(), process.AnswerFd());
  // A function rather than a fixed time, so that each call gets its own 20 seconds from when it is
  // made.
  const auto by = [] { return std::chrono::steady_clock::now() + 20s; };
  devtools.Call("", "Browser.getVersion", TDevTools::TJson::object(), by());
  const std::string target =
      devtools.Call("", "Target.createTarget", {{"url", "about:blank"}}, by())["targetId"];
  const std::string session =
      devtools.Call("", "Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, by())["sessionId"];
  for (const std::string& address : {site.Url("/"), "http://localhost:" + std::to_string(site.Port()) + "/"}) {
    const TDevTools::TJson navigated = devtools.Call(session, "Page.navigate", {{"url", address}}, by());
    // A failed navigation is still an answered call, with the failure in errorText. The empty
    // default makes a navigation that succeeded fail this check instead of throwing.
    EXPECT_FALSE(navigated.value("errorText", std::string()).empty()) << address << ": " << navigated.dump();
  }
  EXPECT_EQ(site.Count("/"), 1);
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
  // A path given by hand is checked for being a program, not for being a browser.
  EXPECT_EQ(FindBrowser("/bin/true"), "/bin/true");
  // A launcher script on the PATH is passed over for the binary it runs.
  if (const std::optional<std::string> found = FindBrowser()) {
    std::ifstream file(*found, std::ios::binary);
    char head[2] = {};
    file.read(head, 2);
    EXPECT_FALSE(head[0] == '#' && head[1] == '!') << *found;
  }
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
  // Both times are short so that the hung tab is given up quickly; the error looked for below is
  // the one for a tab that did not answer.
  settings.wait = 500ms;
  settings.answer = 1s;
  TInProcess rendering(settings);
  const TFetchedPage hung = rendering.Render(site, "/hang");
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.reason_code, TReasonCode::Render);
  EXPECT_NE(hung.error.find("did not answer"), std::string::npos) << hung.error;
  const TFetchedPage fine = rendering.Render(site, "/fine");
  EXPECT_TRUE(fine.ok) << fine.error;
  EXPECT_TRUE(fine.rendered);
  EXPECT_NE(fine.body.find("<title>fine</title>"), std::string::npos) << fine.body;
  // One start for both pages: the hung tab did not cost the browser a restart.
  EXPECT_EQ(rendering.renderer.Starts(), 1u);
}

// What a page's requests may bring together, and each one alone (the page
// bound): past them they fail, and the page is read as its scripts leave it.
TEST(Renderer, ThePagesRequestsAreBoundTogether) {
  const std::optional<std::string> browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no Chromium on the PATH";
  // The fetches run one after another, so the order of the results is fixed, and each catches its
  // own failure, so the later ones are still tried. The differing query keeps the addresses apart.
  const std::string script =
      "(async () => { const said = [];"
      "  for (let i = 0; i < 3; i++) {"
      "    try { said.push((await (await fetch('/big?' + i)).text()).length); } catch (e) { said.push('failed'); } }"
      "  document.body.insertAdjacentHTML('beforeend', '<p>' + said.join(' ') + '</p>'); })();";
  test::TScriptSite site({{"/greedy", test::ScriptPage(script)}, {"/big", {"text/plain", std::string(600000, 'x')}}});
  // First row: 600000 bytes fit into 1000000, but a second answer would make 1200000, so it and
  // the third fail. Second row: each answer is over its own bound of 500000. Third row: an answer
  // of exactly the bound passes.
  const struct {
    std::uint64_t together, each;
    std::string said;
  } cases[] = {
      {1000000, 64ull << 20, "<p>600000 failed failed</p>"},
      {DefaultPageRequestBytes, 500000, "<p>failed failed failed</p>"},
      {DefaultPageRequestBytes, 600000, "<p>600000 600000 600000</p>"},
  };
  for (const auto& c : cases) {
    TRenderSettings settings;
    settings.browser = *browser;
    settings.page_request_bytes = c.together;
    TFetchSettings fetch;
    fetch.max_page_bytes = c.each;
    const TFetchedPage page = TInProcess(settings, fetch).Render(site, "/greedy");
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_NE(page.body.find(c.said), std::string::npos) << c.said << " in " << page.body.substr(0, 2000);
  }
}

// A document over the page bound fails as a download over it does.
TEST(Renderer, DocumentOverTheBound) {
  const std::optional<std::string> browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no Chromium on the PATH";
  // The download itself is small; only the text the script adds takes the document past 100000
  // bytes, so the failure must come from the rendered result.
  test::TScriptSite site({{"/grow", test::ScriptPage("document.body.append('x'.repeat(200000));")}});
  TRenderSettings settings;
  settings.browser = *browser;
  settings.max_page_bytes = 100000;
  const TFetchedPage page = TInProcess(settings).Render(site, "/grow");
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.reason_code, TReasonCode::TooLarge);
  EXPECT_EQ(page.error, TooLargeReason(100000));
}

}  // namespace
}  // namespace morvane
