// morvane2-grab --render, where what a page's scripts fetch goes through our
// own downloads: the cookies of --cookies and those the page writes, the
// headers and identity of the run, its proxy, --per-host and --delay
// measured at the server, and robots.txt for the navigations that scripts
// make in a crawl. Each beside the case that shows the difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/render/BrowserProgram.h"
#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TempFolder.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/grabber/ProxyProcess.h"
#include "tests/render/ScriptSite.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::JsonLines;
using test::RunChild;
using test::ScriptPage;
using test::TScriptSite;
using TClock = std::chrono::steady_clock;

const std::string Grab = MORVANE_GRAB_PROGRAM;

std::vector<std::string> Rendering(std::vector<std::string> args) {
  args.insert(args.begin(), {"--render", "--render-wait", "4000", "--connect-timeout", "5",
                             "--stall-timeout", "5"});
  return args;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What the server saw of each request, by path.
class TSeen {
 public:
  void Note(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    headers_[request.path].push_back(request.headers);
  }
  std::vector<httplib::Headers> Of(const std::string& path) {
    std::lock_guard lock(mutex_);
    return headers_[path];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<httplib::Headers>> headers_;
};

std::string HeaderOf(const httplib::Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "" : found->second;
}

class PageRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindBrowser()) GTEST_SKIP() << "no Chromium on the PATH: " << NoBrowserReason;
  }
};

// A page whose data answers only a signed-in reader: the cookie of
// --cookies goes with the script's fetch, the one the answer sets goes into
// the run's jar (and so into --cookie-jar), and the one the script writes
// goes with the page's next request but stays out of the run's jar. Each
// cookie is sent once.
TEST_F(PageRequests, TheRunsCookiesGoWithTheScriptsRequests) {
  TSeen seen;
  const std::string script =
      "document.cookie = 'written=1; path=/';"
      "fetch('/account.json').then(r => r.json()).then(j => {"
      "  document.body.insertAdjacentHTML('beforeend', '<p>' + j.mail + '</p><p>read:' + document.cookie + '</p>');"
      "  return fetch('/next');"
      "}).then(r => r.text()).then(t => document.body.insertAdjacentHTML('beforeend', '<p>' + t + '</p>'));";
  TScriptSite site(
      {{"/account", ScriptPage(script)}},
      {{"/account.json",
        [&](const httplib::Request& request, httplib::Response& response, test::TGate&) {
          seen.Note(request);
          if (HeaderOf(request.headers, "Cookie").find("session=secret") == std::string::npos) {
            response.status = 403;
            response.set_content(R"({"mail": "nobody"})", "application/json");
            return;
          }
          response.set_header("Set-Cookie", "answered=1; Path=/");
          response.set_content(R"({"mail": "member@example.org"})", "application/json");
        }},
       {"/next", [&](const httplib::Request& request, httplib::Response& response, test::TGate&) {
          seen.Note(request);
          response.set_content("next", "text/plain");
        }}});
  const test::TTempFolder folder;
  const std::string cookies = folder.Write(
      "cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tsecret\n"
                     "127.0.0.1\tFALSE\t/\tFALSE\t0\tvisible\tshown\n");
  const std::string address = site.Url("/account");

  const json without = json::parse(RunChild(Grab, Rendering({"--json", address})).out);
  EXPECT_EQ(without["lists"]["email"], json::array()) << without["source"];

  const test::TChildResult run =
      RunChild(Grab, Rendering({"--json", "--cookies", cookies, "--cookie-jar", folder.File("jar.txt"), address}));
  ASSERT_EQ(run.status, 0) << run.err;
  const json with = json::parse(run.out);
  EXPECT_EQ(with["lists"]["email"], json::array({"member@example.org"})) << with["source"];
  // The page's scripts read the run's cookies, as a browser shows them.
  const std::string source = with["source"];
  EXPECT_NE(source.find("visible=shown"), std::string::npos) << source;
  EXPECT_NE(source.find("answered=1"), std::string::npos) << source;
  EXPECT_NE(source.find("<p>next</p>"), std::string::npos) << source;

  const std::vector<httplib::Headers> next = seen.Of("/next");
  ASSERT_FALSE(next.empty());
  const std::string sent = HeaderOf(next.back(), "Cookie");
  for (const std::string cookie : {"session=secret", "visible=shown", "answered=1", "written=1"})
    EXPECT_EQ(Occurrences(sent, cookie), 1u) << cookie << " in " << sent;
  EXPECT_EQ(next.back().count("Cookie"), 1u);

  const std::string jar = folder.Read("jar.txt");
  EXPECT_NE(jar.find("\tanswered\t1"), std::string::npos) << jar;
  EXPECT_NE(jar.find("\tsession\tsecret"), std::string::npos) << jar;
  EXPECT_EQ(jar.find("written"), std::string::npos) << jar;
}

// The identity and headers of the run go with every request the page
// makes; without interception its script's requests would name the
// browser and carry none of them. Credentials go only to the page's own
// origin, as they do on a redirect.
TEST_F(PageRequests, EveryRequestCarriesTheRunsIdentity) {
  TSeen seen;
  const auto note = [&](std::string type, std::string body) {
    return [&seen, type, body](const httplib::Request& request, httplib::Response& response, test::TGate&) {
      seen.Note(request);
      response.set_header("Access-Control-Allow-Origin", "*");
      response.set_content(body, type);
    };
  };
  // localhost is another origin than 127.0.0.1, on the same server.
  TScriptSite site({},
                   {{"/page", note("text/html", "<!doctype html><html><body><script src=/app.js></script></body></html>")},
                    {"/app.js", note("text/javascript",
                                     "fetch('/data.json', {headers: {'X-Script': 'set'}}).then(r => r.json())"
                                     ".then(j => document.body.insertAdjacentHTML('beforeend', '<p>' + j.mail + '</p>'));"
                                     "fetch(location.href.replace('127.0.0.1', 'localhost').replace('/page', '/other.json'))"
                                     ".then(r => r.json()).then(j => document.body.insertAdjacentHTML('beforeend', '<p>' + j.mail + '</p>'));")},
                    {"/data.json", note("application/json", R"({"mail": "data@example.org"})")},
                    {"/other.json", note("application/json", R"({"mail": "other@example.org"})")}});
  const test::TChildResult run = RunChild(
      Grab, Rendering({"--json", "--user-agent", "TestBot/1.0", "--header", "X-Crawl: 42", "--header",
                       "Accept-Language: ru", "--header", "Authorization: Bearer t0ken", site.Url("/page")}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> found = json::parse(run.out)["lists"]["email"];
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"data@example.org", "other@example.org"}));
  for (const std::string path : {"/page", "/app.js", "/data.json", "/other.json"}) {
    const std::vector<httplib::Headers> requests = seen.Of(path);
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(HeaderOf(requests.front(), "User-Agent"), "TestBot/1.0") << path;
    EXPECT_EQ(HeaderOf(requests.front(), "X-Crawl"), "42") << path;
    // Ours in place of the browser's own.
    EXPECT_EQ(requests.front().count("Accept-Language"), 1u) << path;
    EXPECT_EQ(HeaderOf(requests.front(), "Accept-Language"), "ru") << path;
    EXPECT_EQ(HeaderOf(requests.front(), "Authorization"), path == "/other.json" ? "" : "Bearer t0ken") << path;
  }
  // The browser's own that say what it asks for go on, and the script's.
  EXPECT_EQ(HeaderOf(seen.Of("/data.json").front(), "Referer"), site.Url("/page"));
  EXPECT_EQ(HeaderOf(seen.Of("/data.json").front(), "X-Script"), "set");
}

// A site that answers only through the proxy: the page and what its
// script fetches come by it, and nothing comes to the site past it.
TEST_F(PageRequests, TheProxyCarriesTheScriptsRequestsToo) {
  std::mutex mutex;
  int direct = 0;
  test::TTestServer site([&](httplib::Server& routes, test::TGate&) {
    routes.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
      if (HeaderOf(request.headers, "Via").find("tinyproxy") == std::string::npos) {
        std::lock_guard lock(mutex);
        ++direct;
        response.status = 403;
        return;
      }
      if (request.path == "/data.json")
        response.set_content(R"({"mail": "proxied@example.org"})", "application/json");
      else
        response.set_content(ScriptPage("fetch('/data.json').then(r => r.json()).then(j => "
                                        "document.body.append(j.mail));").body,
                             "text/html");
    });
  });
  test::TProxyProcess proxy(test::TProxyProcess::TKind::Http);
  const test::TChildResult run = RunChild(Grab, Rendering({"--json", "--proxy", proxy.Url(), site.Url("/")}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["lists"]["email"], json::array({"proxied@example.org"}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(direct, 0);
}

// How many requests the server held at once, and when each came.
class TLoad {
 public:
  void Enter() {
    std::lock_guard lock(mutex_);
    most_ = std::max(most_, ++now_);
    arrivals_.push_back(TClock::now());
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    --now_;
  }
  int Most() {
    std::lock_guard lock(mutex_);
    return most_;
  }
  TClock::duration ShortestGap() {
    std::lock_guard lock(mutex_);
    TClock::duration shortest = TClock::duration::max();
    for (std::size_t i = 1; i < arrivals_.size(); ++i) shortest = std::min(shortest, arrivals_[i] - arrivals_[i - 1]);
    return shortest;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    now_ = most_ = 0;
    arrivals_.clear();
  }

 private:
  std::mutex mutex_;
  int now_ = 0, most_ = 0;
  std::vector<TClock::time_point> arrivals_;
};

// A page whose script asks for eight answers at once: a batch holds them
// to --per-host and spaces them by --delay, as it does its own pages.
TEST_F(PageRequests, PerHostAndDelayHoldForTheScriptsRequests) {
  TLoad load;
  const std::string script =
      "Promise.all([...Array(8).keys()].map(i => fetch('/slow?' + i).then(r => r.text())))"
      ".then(all => document.body.insertAdjacentHTML('beforeend', '<p>' + all.length + ' came</p>'));";
  TScriptSite site({{"/many", ScriptPage(script)}},
                   {{"/slow", [&](const httplib::Request&, httplib::Response& response, test::TGate&) {
                      load.Enter();
                      std::this_thread::sleep_for(300ms);
                      load.Leave();
                      response.set_content("x", "text/plain");
                    }}});
  struct TCase {
    std::string per_host, delay;
    int most;
    TClock::duration gap;
  };
  const std::vector<TCase> cases = {
      {"2", "0", 2, 0ms},
      {"4", "0", 4, 0ms},
      // Starts to a site are spaced even when the site could take more at once.
      {"8", "200", 8, 160ms},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("--per-host " + c.per_host + " --delay " + c.delay);
    load.Reset();
    const test::TChildResult run =
        RunChild(Grab, Rendering({"--batch", "-", "--quiet", "--jobs", "8", "--per-host", c.per_host, "--delay",
                                  c.delay, "--own", "<p>(\\d+ came)</p>", "--render-wait", "8000"}),
                 site.Url("/many") + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonLines(run.out).at(0)["own"], "8 came") << run.out;
    EXPECT_LE(load.Most(), c.most);
    if (c.gap == 0ms)
      EXPECT_EQ(load.Most(), c.most);  // the page asks for all eight at once
    else
      EXPECT_GE(load.ShortestGap(), c.gap);
  }
}

// A crawl's page whose script sends the reader to a page that robots.txt
// disallows stays where it was; with --ignore-robots it goes.
TEST_F(PageRequests, ScriptNavigationsKeepToRobotsTxt) {
  TScriptSite site({
      {"/robots.txt", {"text/plain", "User-agent: *\nDisallow: /r/private\n"}},
      {"/r/", ScriptPage("setTimeout(() => location.href = '/r/private/landed', 50);", "<p>start@example.org</p>")},
      {"/r/private/landed", ScriptPage("", "<p>landed@example.org</p>")},
  });
  const std::vector<std::string> crawl = {"--crawl", site.Url("/r/"), "--quiet", "--delay", "0", "--depth", "0"};
  const test::TChildResult kept = RunChild(Grab, Rendering(crawl));
  ASSERT_EQ(kept.status, 0) << kept.err;
  const json stayed = JsonLines(kept.out).at(0);
  EXPECT_EQ(stayed["final_address"], site.Url("/r/"));
  EXPECT_EQ(stayed["email"], json::array({"start@example.org"}));
  EXPECT_EQ(site.Count("/r/private/landed"), 0);

  std::vector<std::string> ignoring = crawl;
  ignoring.push_back("--ignore-robots");
  const json went = JsonLines(RunChild(Grab, Rendering(ignoring)).out).at(0);
  EXPECT_EQ(went["final_address"], site.Url("/r/private/landed"));
  EXPECT_EQ(went["email"], json::array({"landed@example.org"}));
}

}  // namespace
}  // namespace morvane
