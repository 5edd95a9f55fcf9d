// morvane2-grab --render against pages that scripts write, each beside the
// same page without it: the single page, a batch, a crawl that reaches
// pages only through links that scripts wrote, a page that never settles,
// navigations off the site, what is never fetched, a browser killed in the
// middle of a run, Ctrl+C, and a machine without a browser.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/render/BrowserProgram.h"
#include "tests/crawl/JsonLines.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/grabber/ProcessTree.h"
#include "tests/render/ScriptSite.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::ByAddress;
using test::JsonLines;
using test::RunChild;
using test::ScriptPage;
using test::TScriptSite;

const std::string Grab = MORVANE_GRAB_PROGRAM;

// A page that settles is read within about half a second; these bound the
// ones that do not.
const std::vector<std::string> Quick = {"--connect-timeout", "5", "--stall-timeout", "5",
                                        "--render-wait", "3000"};

std::vector<std::string> Args(std::vector<std::string> args, bool render) {
  if (render) {
    args.insert(args.begin(), "--render");
    args.insert(args.end(), Quick.begin(), Quick.end());
  } else {
    args.insert(args.end(), Quick.begin(), Quick.end() - 2);
  }
  return args;
}

bool Has(const json& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindBrowser()) GTEST_SKIP() << "no Chromium on the PATH: " << NoBrowserReason;
  }
};

// A router of the kind single-page frameworks have: the address changes
// through history.pushState and the view is written for it.
constexpr std::string_view Router = R"(
const views = {'/app/contacts': () => '<a href="item/7">item</a> ' + ['desk', 'example.org'].join('@')};
function go(path) { history.pushState({}, '', path); document.getElementById('view').innerHTML = views[path](); }
addEventListener('load', () => setTimeout(() => go('/app/contacts'), 50));
)";

std::map<std::string, TScriptSite::TPage> ScriptPages() {
  return {
      {"/inline",
       ScriptPage("document.body.insertAdjacentHTML('beforeend', '<a href=\"/written\">w</a> ' +"
                  " ['info', 'example.org'].join('@'));"
                  "const meta = document.createElement('meta'); meta.name = 'description';"
                  "meta.content = 'Said by a script'; document.head.appendChild(meta);",
                  "<p>static</p>")},
      {"/fetched",
       ScriptPage("fetch('/data.json').then(r => r.json()).then(j => document.body.insertAdjacentHTML("
                  "'beforeend', '<a href=\"' + j.link + '\">j</a> ' + j.mail));")},
      {"/data.json", {"application/json", R"({"mail": "json@example.org", "link": "/from-json"})"}},
      {"/timer",
       ScriptPage("setTimeout(() => document.body.insertAdjacentHTML('beforeend',"
                  " '<a href=\"/later\">t</a> ' + ['timer', 'example.org'].join('@')), 300);")},
      {"/app", {"text/html", "<!doctype html><html><body><div id=view>Loading</div>"
                             "<script src=/router.js></script></body></html>"}},
      {"/router.js", {"text/javascript", std::string(Router)}},
      // A worker the browser holds until its requests are watched too.
      {"/worker",
       ScriptPage("const worker = new Worker('/worker.js'); worker.onmessage = m => "
                  "document.body.insertAdjacentHTML('beforeend', '<a href=\"/from-worker\">w</a> ' + m.data);")},
      {"/worker.js", {"text/javascript", "fetch('/data.json').then(r => r.json()).then(j => "
                                         "postMessage(j.mail.replace('json', 'worker')));"}},
  };
}

// Each page's e-mail address and the link its script writes, as a batch
// finds them with and without the browser.
TEST_F(Render, ScriptsWriteWhatOnlyARenderedPageShows) {
  TScriptSite site(ScriptPages());
  const std::string list = site.Url("/inline") + "\n" + site.Url("/fetched") + "\n" +
                           site.Url("/timer") + "\n" + site.Url("/app") + "\n" + site.Url("/worker") + "\n";
  struct TCase {
    std::string path, email, link;
  };
  const std::vector<TCase> cases = {
      {"/inline", "info@example.org", site.Url("/written")},
      {"/fetched", "json@example.org", site.Url("/from-json")},
      {"/timer", "timer@example.org", site.Url("/later")},
      // Resolved against the address the router set.
      {"/app", "desk@example.org", site.Url("/app/item/7")},
      {"/worker", "worker@example.org", site.Url("/from-worker")},
  };
  const auto plain = ByAddress(JsonLines(RunChild(Grab, Args({"--batch", "-", "--quiet"}, false), list).out));
  const test::TChildResult run = RunChild(Grab, Args({"--batch", "-", "--quiet"}, true), list);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto rendered = ByAddress(JsonLines(run.out));
  for (const TCase& page : cases) {
    SCOPED_TRACE(page.path);
    const json& before = plain.at(site.Url(page.path));
    const json& after = rendered.at(site.Url(page.path));
    EXPECT_FALSE(before["rendered"]);
    EXPECT_TRUE(before["email"].empty());
    EXPECT_FALSE(Has(before["links"], page.link));
    EXPECT_TRUE(after["rendered"]);
    EXPECT_EQ(after["reason"], nullptr);
    EXPECT_EQ(after["charset"], "utf-8");
    EXPECT_TRUE(Has(after["email"], page.email)) << after.dump();
    EXPECT_TRUE(Has(after["links"], page.link)) << after.dump();
  }
  EXPECT_EQ(rendered.at(site.Url("/app"))["final_address"], site.Url("/app/contacts"));
  EXPECT_EQ(plain.at(site.Url("/inline"))["description"], nullptr);
  EXPECT_EQ(rendered.at(site.Url("/inline"))["description"], "Said by a script");
}

TEST_F(Render, SinglePageJsonSaysRendered) {
  TScriptSite site(ScriptPages());
  const test::TChildResult plain = RunChild(Grab, Args({"--json", site.Url("/inline")}, false));
  const test::TChildResult run = RunChild(Grab, Args({"--json", site.Url("/inline")}, true));
  ASSERT_EQ(run.status, 0) << run.err;
  const json before = json::parse(plain.out), after = json::parse(run.out);
  EXPECT_FALSE(before["rendered"]);
  EXPECT_EQ(before["description"], "");
  EXPECT_TRUE(after["rendered"]);
  EXPECT_EQ(after["description"], "Said by a script\r\n");
  EXPECT_EQ(after["lists"]["email"], json::array({"info@example.org"}));
  EXPECT_TRUE(after["source"].get<std::string>().starts_with("<!DOCTYPE html>\n<html>"));
}

// A page in windows-1251 under a label of UTF-8: --charset tells the browser
// which set to read it in, and what comes back is UTF-8 whatever it was.
TEST_F(Render, TheChosenCharsetIsTheBrowsers) {
  TScriptSite site({{"/mislabelled",
                     {"text/html; charset=utf-8",
                      "<!doctype html><html><body><p>\xCC\xFB \xE1\xFB\xEB\xE8</p><script>"
                      "document.body.insertAdjacentHTML('beforeend', '<p>' + document.querySelector('p')"
                      ".textContent.length + '</p>');</script></body></html>"}}});
  const std::vector<std::string> own = {"--own", "<p>(.*?)</p>", "--json"};
  std::vector<std::string> chosen = own;
  chosen.insert(chosen.end(), {"--charset", "windows-1251", site.Url("/mislabelled")});
  std::vector<std::string> as_labelled = own;
  as_labelled.push_back(site.Url("/mislabelled"));
  const json right = json::parse(RunChild(Grab, Args(chosen, true)).out);
  EXPECT_EQ(right["own"], "Мы были\r\n");
  EXPECT_EQ(right["charset"], "utf-8");
  EXPECT_NE(right["source"].get<std::string>().find("<p>7</p>"), std::string::npos);
  const json wrong = json::parse(RunChild(Grab, Args(as_labelled, true)).out);
  EXPECT_NE(wrong["own"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
  // A run's records are read as the single page is.
  const test::TChildResult batch =
      RunChild(Grab, Args({"--batch", "-", "--quiet", "--own", "<p>(.*?)</p>", "--charset", "windows-1251"}, true),
               site.Url("/mislabelled") + "\n");
  const std::vector<json> records = JsonLines(batch.out);
  ASSERT_EQ(records.size(), 1u) << batch.err;
  EXPECT_EQ(records[0]["own"], "Мы были");
  EXPECT_EQ(records[0]["charset"], "utf-8");
}

// Links that only scripts write: the crawl reaches the pages behind them
// only when it renders.
TEST_F(Render, CrawlFollowsLinksThatScriptsWrote) {
  TScriptSite site({
      {"/c/", ScriptPage("document.body.insertAdjacentHTML('beforeend', '<a href=\"/c/a\">a</a>');")},
      {"/c/a", ScriptPage("fetch('/c/links.json').then(r => r.json()).then(j => "
                          "document.body.insertAdjacentHTML('beforeend', '<a href=\"' + j[0] + '\">b</a>'));")},
      {"/c/links.json", {"application/json", R"(["/c/b"])"}},
      {"/c/b", ScriptPage("", "<p>last@example.org</p>")},
  });
  const std::vector<std::string> crawl = {"--crawl", site.Url("/c/"), "--quiet", "--delay", "0"};
  const std::vector<json> plain = JsonLines(RunChild(Grab, Args(crawl, false)).out);
  EXPECT_EQ(plain.size(), 1u);
  const test::TChildResult run = RunChild(Grab, Args(crawl, true));
  EXPECT_EQ(run.status, 0) << run.err;
  const auto rendered = ByAddress(JsonLines(run.out));
  ASSERT_EQ(rendered.size(), 3u) << run.out;
  for (const auto& [address, record] : rendered) EXPECT_TRUE(record["rendered"]) << address;
  EXPECT_EQ(rendered.at(site.Url("/c/b"))["depth"], 2);
  EXPECT_EQ(site.Count("/c/b"), 1);
}

// A page that changes for ever is taken as it stands when the wait ends;
// one whose script sends it off the site stays where it was.
TEST_F(Render, UnsettledPagesAndNavigationsOffTheSite) {
  TScriptSite site({
      {"/forever",
       ScriptPage("let n = 0; setInterval(() => document.body.insertAdjacentHTML('beforeend', '<p>' + n++ + '</p>'), 50);",
                  "<p>never@example.org</p>")},
      {"/away", ScriptPage("", "<p>stay@example.org</p>")},
      {"/near", ScriptPage("setTimeout(() => location.href = '/landed', 50);")},
      {"/landed", ScriptPage("", "<p>landed@example.org</p>")},
  });
  // localhost names another host than 127.0.0.1, on the same server: a
  // navigation that was followed would be counted there.
  const std::string away = "setTimeout(() => location.href = 'http://localhost:" +
                           std::to_string(site.Port()) + "/elsewhere', 50);";
  TScriptSite leaving({{"/away", ScriptPage(away, "<p>stay@example.org</p>")}});
  const auto started = std::chrono::steady_clock::now();
  const test::TChildResult forever =
      RunChild(Grab, {"--render", "--render-wait", "1000", "--json", site.Url("/forever")});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(forever.status, 0) << forever.err;
  EXPECT_TRUE(json::parse(forever.out)["rendered"]);
  EXPECT_EQ(json::parse(forever.out)["lists"]["email"], json::array({"never@example.org"}));
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);

  const std::string list = leaving.Url("/away") + "\n" + site.Url("/near") + "\n";
  const auto records = ByAddress(JsonLines(RunChild(Grab, Args({"--batch", "-", "--quiet"}, true), list).out));
  const json& stayed = records.at(leaving.Url("/away"));
  EXPECT_EQ(stayed["final_address"], leaving.Url("/away"));
  EXPECT_EQ(stayed["email"], json::array({"stay@example.org"}));
  EXPECT_EQ(site.Count("/elsewhere"), 0);
  const json& near = records.at(site.Url("/near"));
  EXPECT_EQ(near["final_address"], site.Url("/landed"));
  EXPECT_EQ(near["email"], json::array({"landed@example.org"}));
}

// Pictures, fonts, media and the icon are never asked for; the script and
// the style sheet the page needs are.
TEST_F(Render, OnlyWhatScriptsNeedIsFetched) {
  TScriptSite site({
      {"/heavy",
       {"text/html",
        "<!doctype html><html><head><link rel=icon href=/icon.ico>"
        "<link rel=stylesheet href=/style.css>"
        "<style>@font-face { font-family: f; src: url(/font.woff) } body { font-family: f }</style>"
        "</head><body><img src=/pic.png><video src=/clip.mp4 autoplay></video><p>text</p>"
        "<script src=/app.js></script></body></html>"}},
      {"/style.css", {"text/css", "p { background: url(/bg.png) }"}},
      {"/app.js", {"text/javascript", "document.body.insertAdjacentHTML('beforeend', ['heavy', 'example.org'].join('@'));"}},
  });
  const test::TChildResult run = RunChild(Grab, Args({"--json", site.Url("/heavy")}, true));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["lists"]["email"], json::array({"heavy@example.org"}));
  EXPECT_EQ(site.Count("/app.js"), 1);
  EXPECT_EQ(site.Count("/style.css"), 1);
  for (const std::string path : {"/icon.ico", "/favicon.ico", "/font.woff", "/pic.png", "/clip.mp4", "/bg.png"})
    EXPECT_EQ(site.Count(path), 0) << path;
}

// The browser's process: the child of pid whose command line is a
// browser's on its DevTools pipe.
std::vector<pid_t> BrowsersOf(pid_t parent) {
  std::vector<pid_t> found;
  const auto children = test::ProcessesByParent();
  const auto [first, last] = children.equal_range(parent);
  for (auto child = first; child != last; ++child)
    if (test::CommandLine(child->second).find("--remote-debugging-pipe") != std::string::npos)
      found.push_back(child->second);
  return found;
}

// Kill the browser while it renders the first page: that page fails with
// the browser's reason, and the next one renders in a new browser.
TEST_F(Render, BrowserKilledMidRunFailsOnlyItsPage) {
  std::promise<void> reached;
  std::once_flag once;
  TScriptSite site({{"/held", ScriptPage("fetch('/gate');")}, {"/after", ScriptPage("", "<p>after@example.org</p>")}},
                   {{"/gate", [&](const httplib::Request&, httplib::Response& response, test::TGate& gate) {
                      std::call_once(once, [&] { reached.set_value(); });
                      gate.Wait(10);
                      response.set_content("{}", "application/json");
                    }}});
  test::TRunningChild run(Grab, Args({"--batch", "-", "--quiet", "--jobs", "1"}, true),
                          site.Url("/held") + "\n" + site.Url("/after") + "\n");
  ASSERT_EQ(reached.get_future().wait_for(20s), std::future_status::ready);
  const std::vector<pid_t> browsers = BrowsersOf(run.Pid());
  ASSERT_EQ(browsers.size(), 1u);
  kill(browsers.front(), SIGKILL);
  const test::TChildResult result = run.Wait();
  EXPECT_EQ(result.status, 4) << result.err;
  const auto records = ByAddress(JsonLines(result.out));
  const json& held = records.at(site.Url("/held"));
  EXPECT_FALSE(held["rendered"]);
  EXPECT_EQ(held["reason_code"], "render");
  EXPECT_NE(held["reason"].get<std::string>().find("The browser could not render the page"), std::string::npos)
      << held.dump();
  const json& after = records.at(site.Url("/after"));
  EXPECT_TRUE(after["rendered"]);
  EXPECT_EQ(after["email"], json::array({"after@example.org"}));
}

// Ctrl+C or SIGTERM while a page settles: the page as it stands, the
// browser ended and its profile gone, and the status says which signal.
TEST_F(Render, InterruptEndsTheBrowserAndItsProfile) {
  char folder[] = "/tmp/morvane-render-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("TMPDIR", folder, 1);
  struct TCase {
    std::vector<std::string> args;
    int signal;
  };
  const std::vector<TCase> cases = {{{"--json"}, SIGINT}, {{"--batch", "-", "--quiet"}, SIGTERM}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::promise<void> reached;
    std::once_flag once;
    TScriptSite site({{"/busy", ScriptPage("setInterval(() => fetch('/tick'), 50);", "<p>busy@example.org</p>")}},
                     {{"/tick", [&](const httplib::Request&, httplib::Response& response, test::TGate&) {
                        std::call_once(once, [&] { reached.set_value(); });
                        response.set_content("{}", "application/json");
                      }}});
    std::vector<std::string> args = {"--render", "--render-wait", "60000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const bool batch = c.args.front() == "--batch";
    if (!batch) args.push_back(site.Url("/busy"));
    test::TRunningChild run(Grab, args, batch ? site.Url("/busy") + "\n" : "");
    ASSERT_EQ(reached.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(std::filesystem::is_empty(folder));  // the profile
    const auto signalled = std::chrono::steady_clock::now();
    run.Signal(c.signal);
    const test::TChildResult result = run.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    const json record = batch ? JsonLines(result.out).at(0) : json::parse(result.out);
    EXPECT_EQ(batch ? record["email"] : record["lists"]["email"], json::array({"busy@example.org"}));
    EXPECT_TRUE(record["rendered"]);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  std::filesystem::remove_all(folder);
}

TEST(RenderUsage, WithoutABrowserRenderIsBadUsage) {
  setenv("PATH", "/nonexistent", 1);
  const test::TChildResult none = RunChild(Grab, {"--render", "http://127.0.0.1/"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("install the chromium package"), std::string::npos) << none.err;
  EXPECT_EQ(RunChild(Grab, {"--render", "--browser", "/nonexistent/chromium", "http://127.0.0.1/"}).status, 2);
  const test::TNotAProgram text;
  EXPECT_EQ(RunChild(Grab, {"--render", "--browser", text.Path(), "http://127.0.0.1/"}).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--render-wait", "100", "http://127.0.0.1/"}).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--render", "--render-tabs", "0", "http://127.0.0.1/"}).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--render", "--browser", "/bin/true", "-"}).status, 2);
}

// A program that is no browser: every page fails with the browser's reason,
// and the run ends at once rather than trying again for each page.
TEST(RenderUsage, ABrowserThatDoesNotStartFailsEveryPage) {
  TScriptSite site(ScriptPages());
  const std::string list = site.Url("/inline") + "\n" + site.Url("/timer") + "\n" + site.Url("/app") + "\n";
  const test::TChildResult run = RunChild(Grab, {"--render", "--browser", "/bin/false", "--batch", "-", "--quiet"}, list);
  EXPECT_EQ(run.status, 4);
  const std::vector<json> records = JsonLines(run.out);
  ASSERT_EQ(records.size(), 3u);
  for (const json& record : records) {
    EXPECT_EQ(record["reason_code"], "render") << record.dump();
    EXPECT_NE(record["reason"].get<std::string>().find("/bin/false did not start"), std::string::npos);
  }
}

}  // namespace
}  // namespace morvane
