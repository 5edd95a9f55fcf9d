// How a download introduces itself and which way it goes, as a real server
// on 127.0.0.1 sees it: the User-Agent and added headers, cookies read from
// a file, set by pages and sent back by domain and path, and the proxies
// (tinyproxy and microsocks, started here) with the reasons their failures
// give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "app/fetch/Cookies.h"
#include "app/fetch/Download.h"
#include "app/fetch/Identity.h"
#include "app/fetch/Proxy.h"
#include "tests/grabber/ProxyProcess.h"
#include "tests/crawl/TempFolder.h"
#include "tests/grabber/TestServer.h"

namespace morvane {
namespace {

using test::TGate;
using test::TProxyProcess;
using test::TTestServer;

// Every request's headers, one "Name: value" a line, and its path; /set
// sets the cookies of its query ("a=1;Path=/a" each a Set-Cookie header).
class TEchoServer {
 public:
  TEchoServer()
      : server_([this](httplib::Server& routes, TGate&) {
          routes.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::string text;
            for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
            if (request.path == "/set")
              for (const auto& [name, value] : request.params) response.headers.emplace("Set-Cookie", value);
            {
              std::lock_guard lock(mutex_);
              ++seen_[request.path];
            }
            response.set_content(text, "text/plain");
          });
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  int Port() const { return server_.Port(); }

 private:
  std::mutex mutex_;
  std::map<std::string, int> seen_;
  TTestServer server_;
};

// The value of one header in an echo, or "(none)".
std::string Header(const std::string& echo, std::string_view name) {
  std::istringstream lines(echo);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > name.size() + 1 && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':')
      return line.substr(name.size() + 2);
  return "(none)";
}

using TNames = std::set<std::string>;
TNames Names(std::initializer_list<std::string> names) { return names; }

// The cookies an echo says the request carried, in no order.
TNames Cookies(const TFetchedPage& echo) {
  TNames names;
  const std::string header = Header(echo.body, "Cookie");
  if (header == "(none)") return names;
  std::istringstream pairs(header);
  for (std::string pair; std::getline(pairs, pair, ';');)
    names.insert(pair.substr(pair.find_first_not_of(' ')));
  return names;
}

TFetchedPage Fetch(const std::string& address, const TFetchSettings& settings) {
  return TCurlPageSource(settings).Fetch(address);
}

TFetchSettings Quick() { return test::QuickSettings(); }

TEST(Identity, ServerSeesTheAgentAndTheHeaders) {
  TEchoServer server;
  TFetchSettings settings = Quick();
  EXPECT_EQ(Header(Fetch(server.Url("/"), settings).body, "User-Agent"), DefaultUserAgent());
  settings.agent = "Probe/2.0 (+http://example.com/bot)";
  settings.headers = {"X-One: 1", "Accept-Language:  ru, en;q=0.5 ", "X-Empty:", "Accept: text/html"};
  const std::string echo = Fetch(server.Url("/"), settings).body;
  EXPECT_EQ(Header(echo, "User-Agent"), "Probe/2.0 (+http://example.com/bot)");
  EXPECT_EQ(Header(echo, "X-One"), "1");
  EXPECT_EQ(Header(echo, "Accept-Language"), "ru, en;q=0.5");
  // (The server drops a header with no value; libcurl sends "X-Empty:" for it.)
  EXPECT_EQ(CurlHeader("X-Empty:"), "X-Empty;");
  EXPECT_EQ(Header(echo, "Accept"), "text/html");  // in place of libcurl's own
}

TEST(Identity, RefusesHeadersThatWouldSplitOrJoinLines) {
  struct TCase {
    std::string_view header;
    bool sendable;
  };
  const TCase cases[] = {
      {"X-A: b", true},
      {"X-A:b", true},
      {"X-A:", true},
      {"X-A: caf\xC3\xA9", true},  // bytes past ASCII are obs-text
      {"X-A: a\tb", true},
      {"X-A b", false},
      {": b", false},
      {"X A: b", false},
      {"X-(A): b", false},
      {"X-A: b\r\nX-B: c", false},
      {"X-A: b\nc", false},
      {std::string_view("X-A: b\0c", 8), false},
      {"X-A: \x1B[31m", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(HeaderProblem(c.header).empty(), c.sendable) << c.header;
  EXPECT_FALSE(HeaderProblem("X-A: " + std::string(MostHeaderBytes, 'x')).empty());
  EXPECT_TRUE(AgentProblem("").empty());
  EXPECT_FALSE(AgentProblem("a\r\nX-Injected: 1").empty());
}

// A cookie file as curl writes one, for the hosts below localhost (which
// libcurl finds on 127.0.0.1 by itself).
std::string CookieFile() {
  return "# Netscape HTTP Cookie File\n"
         "# a comment\n"
         "\n"
         ".app.localhost\tTRUE\t/\tFALSE\t0\tsite\tS\n"         // the domain and below it
         "app.localhost\tFALSE\t/a\tFALSE\t0\tpath\tP\n"         // the host alone, below /a
         "#HttpOnly_app.localhost\tFALSE\t/\tFALSE\t0\thidden\tH\n"
         "app.localhost\tFALSE\t/\tTRUE\t0\tsecure\tX\n"         // https only
         "app.localhost\tFALSE\t/\tFALSE\t1\texpired\tE\n"      // 1970
         "other.localhost\tFALSE\t/\tFALSE\t0\tother\tO\r\n"    // CR LF, as a Windows export
         "ALL\n";                                                // libcurl's command, no cookie
}

std::string At(const TEchoServer& server, std::string_view host, std::string_view path) {
  return "http://" + std::string(host) + ":" + std::to_string(server.Port()) + std::string(path);
}

TEST(Cookies, FromAFileGoWhereTheirDomainAndPathSay) {
  TEchoServer server;
  test::TTempFolder folder;
  auto jar = std::make_shared<TCookieJar>();
  const TCookieJar::TRead read = jar->Read(folder.Write("cookies.txt", CookieFile()));
  EXPECT_EQ(read.problem, TCookieJar::TRead::TProblem::None);
  EXPECT_EQ(read.lines, 6u);
  EXPECT_EQ(read.cookies, 5u);  // not the expired one
  TFetchSettings settings = Quick();
  settings.cookies = jar;
  EXPECT_EQ(Cookies(Fetch(At(server, "app.localhost", "/a/page"), settings)),
            Names({"hidden=H", "path=P", "site=S"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "app.localhost", "/b"), settings)), Names({"hidden=H", "site=S"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "www.app.localhost", "/a/page"), settings)), Names({"site=S"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "other.localhost", "/"), settings)), Names({"other=O"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "localhost", "/"), settings)), Names({}));
}

TEST(Cookies, SetByPagesAreKeptAndSentBack) {
  TEchoServer server;
  auto jar = std::make_shared<TCookieJar>();
  TFetchSettings settings = Quick();
  settings.cookies = jar;
  ASSERT_TRUE(Fetch(At(server, "app.localhost", "/set?a=one%3D1%3B%20Path%3D%2Fa&b=two%3D2"),
                    settings)
                  .ok);
  EXPECT_EQ(jar->Count(), 2u);
  EXPECT_EQ(Cookies(Fetch(At(server, "app.localhost", "/a/x"), settings)), Names({"one=1", "two=2"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "app.localhost", "/b"), settings)), Names({"two=2"}));
  EXPECT_EQ(Cookies(Fetch(At(server, "other.localhost", "/a/x"), settings)), Names({}));
  // Without a jar, a download keeps no cookie for the next.
  TFetchSettings alone = Quick();
  Fetch(At(server, "app.localhost", "/set?a=one%3D1"), alone);
  EXPECT_EQ(Cookies(Fetch(At(server, "app.localhost", "/"), alone)), Names({}));
  // The jar as a file: every cookie, in the format it was read in.
  const std::string text = jar->FileText();
  EXPECT_TRUE(text.starts_with("# Netscape HTTP Cookie File\n"));
  EXPECT_NE(text.find("app.localhost\tFALSE\t/a\tFALSE\t0\tone\t1\n"), std::string::npos) << text;
  test::TTempFolder folder;
  TCookieJar again;
  EXPECT_EQ(again.Read(folder.Write("jar.txt", text)).cookies, 2u);
}

TEST(Cookies, PagesCannotGrowTheJarWithoutEnd) {
  test::TTempFolder folder;
  TCookieJar jar;
  ASSERT_EQ(jar.Read(folder.Write("cookies.txt", CookieFile())).cookies, 5u);
  // What pages set goes through libcurl's cookie engine as this does, each
  // page's handle taking at most 50 (libcurl's bound for one answer).
  constexpr std::size_t CookiesAPage = 50;
  const auto pages_set = [&](std::size_t from, std::size_t count) {
    for (std::size_t page = 0; page < count / CookiesAPage; ++page) {
      CURL* handle = curl_easy_init();
      jar.Share(handle);
      for (std::size_t i = 0; i < CookiesAPage; ++i) {
        const std::string set = "Set-Cookie: c" + std::to_string(from + page * CookiesAPage + i) +
                                "=v; domain=127.0.0.1";
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, set.c_str());
      }
      curl_easy_cleanup(handle);
    }
  };
  pages_set(0, MostPageCookies);
  EXPECT_FALSE(jar.KeepWithinBound());
  EXPECT_EQ(jar.Count(), 5 + MostPageCookies);
  pages_set(MostPageCookies, CookiesAPage);
  EXPECT_TRUE(jar.KeepWithinBound());
  EXPECT_EQ(jar.Count(), 5u);  // the file's alone
}

TEST(Cookies, FilesThatCannotBeReadSaySoWithoutTheirCookies) {
  test::TTempFolder folder;
  TCookieJar jar;
  using TProblem = TCookieJar::TRead::TProblem;
  const TCookieJar::TRead missing = jar.Read(folder.File("missing.txt"));
  EXPECT_EQ(missing.problem, TProblem::CannotOpen);
  EXPECT_NE(CookieReadProblem("missing.txt", missing).find("No such file"), std::string::npos);
  EXPECT_EQ(jar.Read(folder.File("")).problem, TProblem::Folder);
  const std::string large = folder.Write("large.txt", std::string(MostCookieFileBytes + 1, '\t'));
  const TCookieJar::TRead too_large = jar.Read(large);
  EXPECT_EQ(too_large.problem, TProblem::TooLarge);
  EXPECT_EQ(too_large.cookies, 0u);
  const TCookieJar::TRead none = jar.Read(folder.Write("none.txt", "no cookies here\nnor here\n"));
  EXPECT_EQ(none.problem, TProblem::None);
  EXPECT_EQ(none.lines, 0u);
  EXPECT_EQ(jar.Count(), 0u);
}

TEST(Proxy, ReadsTheAddressGivenAndNeverShowsItsPassword) {
  struct TCase {
    std::string_view text;
    std::string_view address;  // "" when refused
    std::string_view user, password;
  };
  const TCase cases[] = {
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128", "", ""},
      {"127.0.0.1:3128", "http://127.0.0.1:3128", "", ""},
      {"HTTPS://Proxy.Example:443/", "https://proxy.example:443", "", ""},
      {"socks5h://u%40x:p%3Aw@127.0.0.1:1080", "socks5h://127.0.0.1:1080", "u@x", "p:w"},
      {"socks4://127.0.0.1:1080", "", "", ""},
      {"ftp://127.0.0.1", "", "", ""},
      {"http://127.0.0.1:3128/path", "", "", ""},
      {"http://", "", "", ""},
      {"", "", "", ""},
  };
  for (const TCase& c : cases) {
    const TProxyParse parsed = ParseProxy(c.text);
    EXPECT_EQ(parsed.problem.empty(), !c.address.empty()) << c.text << ": " << parsed.problem;
    if (!parsed.problem.empty()) continue;
    EXPECT_EQ(parsed.settings.address, c.address);
    EXPECT_EQ(parsed.settings.user, c.user);
    EXPECT_EQ(parsed.settings.password, c.password);
  }
  const TProxyParse bad = ParseProxy("gopher://user:hunter2@127.0.0.1:70");
  EXPECT_EQ(bad.problem.find("hunter2"), std::string::npos) << bad.problem;
}

// An environment variable set (or unset) while it lives; as it was after.
class TVariable {
 public:
  TVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    Set(value);
  }
  ~TVariable() { Set(was_); }
  TVariable(const TVariable&) = delete;
  TVariable& operator=(const TVariable&) = delete;
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> was_;
};

TEST(Proxy, NamesTheOneTheEnvironmentGivesAsLibcurlReadsIt) {
  const TProxySettings environment;
  TVariable http("http_proxy", "http://user:secret@10.0.0.1:3128");
  TVariable upper_http("HTTP_PROXY", "http://10.0.0.9:1");  // never read, as libcurl never does
  TVariable https("HTTPS_PROXY", "socks5h://10.0.0.2:1080");
  TVariable all("all_proxy", std::nullopt);
  TVariable exempt("no_proxy", "skip.example, .inner.example,10.1.0.0/16,[::1]");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://a.example/", "http://10.0.0.1:3128"},
      {"https://a.example/", "socks5h://10.0.0.2:1080"},
      {"http://skip.example/", ""},
      {"http://www.skip.example/", ""},
      {"http://notskip.example/", "http://10.0.0.1:3128"},
      {"http://inner.example/", ""},
      {"http://10.1.200.3/", ""},
      {"http://10.2.0.1/", "http://10.0.0.1:3128"},
      {"http://[::1]:8080/", ""},
  };
  for (const auto& [address, proxy] : cases) EXPECT_EQ(ProxyFor(environment, address), proxy) << address;
  exempt.Set("*");
  EXPECT_EQ(ProxyFor(environment, "http://a.example/"), "");
  exempt.Set(std::nullopt);
  http.Set(std::nullopt);
  all.Set("http://10.0.0.3:8080");
  EXPECT_EQ(ProxyFor(environment, "http://a.example/"), "http://10.0.0.3:8080");
  TProxySettings none;
  none.kind = TProxySettings::TKind::None;
  EXPECT_EQ(ProxyFor(none, "http://a.example/"), "");
}

TFetchSettings Through(std::string_view proxy) {
  TFetchSettings settings = Quick();
  const TProxyParse parsed = ParseProxy(proxy);
  EXPECT_TRUE(parsed.problem.empty()) << parsed.problem;
  settings.proxy = parsed.settings;
  return settings;
}

TEST(Proxy, HttpProxyCarriesTheRequestAndItsFailuresNameIt) {
  TEchoServer server;
  std::string down_reason;
  {
    TProxyProcess proxy(TProxyProcess::TKind::Http, "alice", "s3cret");
    const TFetchedPage through = Fetch(server.Url("/"), Through(proxy.UrlWithCredentials()));
    ASSERT_TRUE(through.ok) << through.error;
    EXPECT_NE(Header(through.body, "Via").find("tinyproxy"), std::string::npos) << through.body;
    // The proxy's own answer to a request without its credentials is no page.
    const TFetchedPage refused = Fetch(server.Url("/"), Through(proxy.Url()));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The proxy " + proxy.Url() +
                                 " asks for a user name and password (HTTP 407 Proxy Authentication "
                                 "Required)");
    // The environment's proxy, as libcurl reads it.
    TVariable http("http_proxy", proxy.UrlWithCredentials());
    TVariable exempt("no_proxy", std::nullopt);
    const TFetchedPage by_environment = Fetch(server.Url("/"), Quick());
    EXPECT_NE(Header(by_environment.body, "Via").find("tinyproxy"), std::string::npos)
        << by_environment.error << by_environment.body;
    TFetchSettings none = Quick();
    none.proxy.kind = TProxySettings::TKind::None;
    EXPECT_EQ(Header(Fetch(server.Url("/"), none).body, "Via"), "(none)");
    exempt.Set("127.0.0.1");
    EXPECT_EQ(Header(Fetch(server.Url("/"), Quick()).body, "Via"), "(none)");
    // A proxy given by hand takes every server, whatever no_proxy says.
    EXPECT_NE(Header(Fetch(server.Url("/"), Through(proxy.UrlWithCredentials())).body, "Via")
                  .find("tinyproxy"),
              std::string::npos);
    down_reason = proxy.UrlWithCredentials();
  }
  // The proxy has gone: the reason names it, without the password.
  const TFetchedPage down = Fetch(server.Url("/"), Through(down_reason));
  EXPECT_FALSE(down.ok);
  EXPECT_TRUE(down.error.starts_with("The proxy http://127.0.0.1:")) << down.error;
  EXPECT_NE(down.error.find("could not be reached"), std::string::npos) << down.error;
  EXPECT_EQ(down.error.find("s3cret"), std::string::npos) << down.error;
  const TFetchedPage unknown = Fetch(server.Url("/"), Through("http://no-such-proxy.invalid:3128"));
  EXPECT_TRUE(unknown.error.starts_with("The proxy http://no-such-proxy.invalid:3128 could not be found"))
      << unknown.error;
}

TEST(Proxy, HttpsGoesThroughTheTunnelOrTheRefusalSaysSo) {
  TEchoServer server;
  TProxyProcess proxy(TProxyProcess::TKind::Http);
  // tinyproxy opens tunnels only to the ports of its ConnectPort lines,
  // and it has none here but its own default of none at all: every port.
  const TFetchedPage tunnelled = Fetch(
      "https://127.0.0.1:" + std::to_string(server.Port()) + "/", Through(proxy.Url()));
  // The server speaks no TLS: the tunnel reached it, and the handshake failed there.
  EXPECT_FALSE(tunnelled.ok);
  EXPECT_EQ(tunnelled.error.find("The proxy"), std::string::npos) << tunnelled.error;
  const TFetchedPage closed = Fetch(
      "https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/", Through(proxy.Url()));
  EXPECT_FALSE(closed.ok);
  EXPECT_TRUE(closed.error.starts_with("The proxy " + proxy.Url() + " opened no tunnel to the server"))
      << closed.error;
}

TEST(Proxy, Socks5hResolvesAndConnectsForTheDownload) {
  TEchoServer server;
  std::string gone;
  {
    TProxyProcess proxy(TProxyProcess::TKind::Socks5, "bob", "pa55");
    const TFetchedPage through = Fetch(server.Url("/"), Through(proxy.UrlWithCredentials()));
    ASSERT_TRUE(through.ok) << through.error;
    EXPECT_NE(proxy.Log().find("connected to 127.0.0.1:" + std::to_string(server.Port())),
              std::string::npos)
        << proxy.Log();
    const TFetchedPage no_password = Fetch(server.Url("/"), Through(proxy.Url()));
    EXPECT_FALSE(no_password.ok);
    EXPECT_TRUE(no_password.error.starts_with("The proxy " + proxy.Url() + " failed"))
        << no_password.error;
    gone = proxy.UrlWithCredentials();
  }
  const TFetchedPage down = Fetch(server.Url("/"), Through(gone));
  EXPECT_TRUE(down.error.starts_with("The proxy socks5h://127.0.0.1:")) << down.error;
  EXPECT_EQ(down.error.find("pa55"), std::string::npos) << down.error;
}

}  // namespace
}  // namespace morvane
