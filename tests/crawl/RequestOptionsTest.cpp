// morvane2-grab's request options as a server on 127.0.0.1 sees them, in
// every mode: the User-Agent and headers (robots.txt's requests too), the
// robots.txt group chosen by the product token, cookies read, set by pages,
// sent by all lanes and written to the jar, headers with credentials kept
// from other origins, a proxy's failure in the record, and the usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/grabber/ProxyProcess.h"
#include "tests/crawl/TempFolder.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::RunChild;
using test::TTempFolder;
using test::TTestSite;

const std::string Grab = MORVANE_GRAB_PROGRAM;

// Quick bounds, and for many pages no progress line and no delay.
std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), {"--connect-timeout", "5", "--stall-timeout", "1"});
  if (args.front() == "--batch" || args.front() == "--crawl")
    args.insert(args.end(), {"--quiet", "--delay", "0"});
  return args;
}

using test::JsonLines;

std::string Link(std::string_view href) { return "<a href=\"" + std::string(href) + "\">x</a>\n"; }

std::string HeaderOf(const httplib::Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "(none)" : found->second;
}

TEST(RequestOptions, EveryRequestOfEveryModeSendsTheAgentAndHeaders) {
  TTestSite site({{"/", {200, Link("/next")}}, {"/next", {200, "end"}}, {"/robots.txt", {200, ""}}});
  const std::vector<std::string> identity = {"--user-agent", "Probe/1 (+http://x.example/bot)",
                                             "--header", "X-Team: crawl", "--header",
                                             "Accept-Language: ru"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), identity.begin(), identity.end());
    return Args(std::move(args));
  };
  ASSERT_EQ(RunChild(Grab, with({"--json", site.Url("/")})).status, 0);
  ASSERT_EQ(RunChild(Grab, with({"--batch", "-"}), site.Url("/next") + "\n").status, 0);
  ASSERT_EQ(RunChild(Grab, with({"--crawl", site.Url("/")})).status, 0);
  std::size_t requests = 0;
  for (const char* path : {"/", "/next", "/robots.txt"})
    for (const httplib::Headers& headers : site.HeadersOf(path)) {
      ++requests;
      EXPECT_EQ(HeaderOf(headers, "User-Agent"), "Probe/1 (+http://x.example/bot)") << path;
      EXPECT_EQ(HeaderOf(headers, "X-Team"), "crawl") << path;
      EXPECT_EQ(HeaderOf(headers, "Accept-Language"), "ru") << path;
    }
  EXPECT_EQ(requests, 5u);  // the page; the batch's page; robots.txt and both pages of the crawl
  // Without the option, the product and its version.
  ASSERT_EQ(RunChild(Grab, Args({"--json", site.Url("/next")})).status, 0);
  EXPECT_EQ(HeaderOf(site.HeadersOf("/next").back(), "User-Agent"), "Morvane2/" MORVANE_VERSION);
}

TEST(RequestOptions, RobotsGroupIsChosenByTheTokenWhateverTheAgentSays) {
  TTestSite site({
      {"/robots.txt",
       {200, "User-agent: Morvane2\nDisallow: /own\n\nUser-agent: Other\nDisallow: /other\n\n"
             "User-agent: *\nDisallow: /\n"}},
      {"/", {200, Link("/own") + Link("/other") + Link("/free")}},
      {"/own", {200, ""}},
      {"/other", {200, ""}},
      {"/free", {200, ""}},
  });
  const auto crawled = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--crawl", site.Url("/"), "--user-agent", "Mozilla/5.0 (X11)"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::set<std::string> pages;
    for (const json& record : JsonLines(RunChild(Grab, Args(args)).out))
      pages.insert(record["address"].get<std::string>().substr(site.Url("").size()));
    return pages;
  };
  EXPECT_EQ(crawled({}), (std::set<std::string>{"/", "/other", "/free"}));
  EXPECT_EQ(crawled({"--robots-agent", "Other"}), (std::set<std::string>{"/", "/own", "/free"}));
  // A token no group names: the "*" group, which shuts the site; the start says why.
  const std::vector<json> shut =
      JsonLines(RunChild(Grab, Args({"--crawl", site.Url("/"), "--robots-agent", "Nobody"})).out);
  ASSERT_EQ(shut.size(), 1u);
  EXPECT_EQ(shut.front()["reason"], "robots.txt disallows this address");
}

// A Netscape cookie file for 127.0.0.1: one for the whole host, one below /a.
std::string CookieFile() {
  return "# Netscape HTTP Cookie File\n"
         "127.0.0.1\tFALSE\t/\tFALSE\t0\tsite\tS3CRET-SITE\n"
         "127.0.0.1\tFALSE\t/a\tFALSE\t0\tpath\tS3CRET-PATH\n";
}

TEST(RequestOptions, CookiesAreReadSetSharedByAllLanesAndWrittenToTheJar) {
  // The start sets a session cookie and links to many pages, which the
  // crawl's lanes fetch at once: every one of them sends it back.
  std::map<std::string, TTestSite::TAnswer> pages;
  std::string index;
  for (int i = 0; i < 24; ++i) {
    index += Link("/a/p" + std::to_string(i));
    pages["/a/p" + std::to_string(i)] = {200, "page"};
  }
  TTestSite site(pages, {{"/", [&](const httplib::Request&, httplib::Response& response, test::TGate&) {
                           response.set_header("Set-Cookie", "sid=SESSION-VALUE; Path=/a");
                           response.set_content(index, "text/html");
                         }}});
  TTempFolder folder;
  const std::string cookies = folder.Write("cookies.txt", CookieFile());
  std::vector<std::string> args =
      Args({"--crawl", site.Url("/"), "--ignore-robots", "--jobs", "8", "--per-host", "8",
            "--cookies", cookies, "--cookie-jar", folder.File("jar.txt")});
  // Eight at once to a test server on a loaded machine may wait longer than a second.
  args.insert(args.end(), {"--stall-timeout", "30"});
  const test::TChildResult run = RunChild(Grab, args);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(JsonLines(run.out).size(), 25u);
  EXPECT_EQ(HeaderOf(site.HeadersOf("/").front(), "Cookie"), "site=S3CRET-SITE");
  for (int i = 0; i < 24; ++i) {
    const std::string cookie = HeaderOf(site.HeadersOf("/a/p" + std::to_string(i)).front(), "Cookie");
    for (const char* sent : {"sid=SESSION-VALUE", "path=S3CRET-PATH", "site=S3CRET-SITE"})
      EXPECT_NE(cookie.find(sent), std::string::npos) << i << ": " << cookie;
  }
  // The jar: every cookie, readable by its owner alone; no value anywhere else.
  const std::string jar = folder.Read("jar.txt");
  for (const char* kept : {"\tsid\tSESSION-VALUE", "\tsite\tS3CRET-SITE", "\tpath\tS3CRET-PATH"})
    EXPECT_NE(jar.find(kept), std::string::npos) << jar;
  struct stat facts {};
  ASSERT_EQ(stat(folder.File("jar.txt").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  EXPECT_EQ((run.out + run.err).find("S3CRET"), std::string::npos);
  // The jar may be the cookie file itself, brought up to date.
  const test::TChildResult again = RunChild(
      Grab, Args({"--json", site.Url("/"), "--cookies", folder.File("jar.txt"), "--cookie-jar",
                  folder.File("jar.txt")}));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(folder.Read("jar.txt").find("\tsid\tSESSION-VALUE"), std::string::npos);
  // A jar behind a link: the file it leads to is replaced, the link stays.
  folder.Write("kept.txt", "");
  std::filesystem::create_symlink(folder.File("kept.txt"), folder.File("jar-link"));
  EXPECT_EQ(RunChild(Grab, Args({"--json", site.Url("/"), "--cookie-jar", folder.File("jar-link")})).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("jar-link")));
  EXPECT_NE(folder.Read("kept.txt").find("\tsid\tSESSION-VALUE"), std::string::npos);
}

TEST(RequestOptions, CookieFilesThatCannotBeReadAreBadUsage) {
  TTestSite site({{"/", {200, "x"}}});
  TTempFolder folder;
  const test::TChildResult missing =
      RunChild(Grab, Args({"--json", site.Url("/"), "--cookies", folder.File("missing.txt")}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the cookie file " + folder.File("missing.txt")),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(site.Requests().size(), 0u);
  // A file with no usable cookie is read, with a note that names no value.
  const std::string wrong = folder.Write("wrong.txt", "Set-Cookie: =S3CRET\nnot a cookie\tline\n");
  const test::TChildResult none = RunChild(Grab, Args({"--json", site.Url("/"), "--cookies", wrong}));
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.err.find("holds no cookie that can be sent"), std::string::npos) << none.err;
  EXPECT_EQ(none.err.find("S3CRET"), std::string::npos);
  // A jar that cannot be written fails the run once the page is out.
  const test::TChildResult folder_jar =
      RunChild(Grab, Args({"--json", site.Url("/"), "--cookie-jar", folder.File("")}));
  EXPECT_EQ(folder_jar.status, 1);
  EXPECT_NE(folder_jar.err.find("the cookie jar: cannot write"), std::string::npos) << folder_jar.err;
}

TEST(RequestOptions, TheJarAndTheCookieFileNeverTakeAnotherFilesPlace) {
  TTempFolder folder;
  const std::string list = folder.Write("list.txt", "http://a.example/\n");
  const std::string cookies = folder.Write("cookies.txt", CookieFile());
  const std::string out = folder.Write("out.jsonl", "earlier records\n");
  folder.Write("summary.json", "");
  // Through a link too.
  std::filesystem::create_symlink(list, folder.File("link-to-list"));
  struct TCase {
    std::vector<std::string> args;
    std::string_view says;
  };
  const TCase cases[] = {
      {{"--batch", list, "--cookie-jar", list}, "the list of --batch and --cookie-jar"},
      {{"--batch", list, "--cookie-jar", folder.File("link-to-list")},
       "the list of --batch and --cookie-jar"},
      {{"--batch", list, "--output", out, "--cookie-jar", out}, "--output and --cookie-jar"},
      {{"--batch", list, "--summary", folder.File("summary.json"), "--cookie-jar",
        folder.File("summary.json")},
       "--summary and --cookie-jar"},
      {{"--batch", list, "--output", cookies, "--cookies", cookies}, "--cookies and --output"},
      {{"--json", "http://a.example/", "--cookie-jar", "/dev/stdout"},
       "standard output and --cookie-jar"},
      {{"--json", "http://a.example/", "--cookie-jar", folder.File("new.txt"), "--cookies",
        folder.File("new.txt")},
       "cannot read the cookie file"},
  };
  for (const TCase& c : cases) {
    const test::TChildResult run = RunChild(Grab, c.args);
    EXPECT_EQ(run.status, 2) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(folder.Read("list.txt"), "http://a.example/\n");
  EXPECT_EQ(folder.Read("out.jsonl"), "earlier records\n");
  EXPECT_EQ(folder.Read("cookies.txt"), CookieFile());
}

TEST(RequestOptions, CredentialsInHeadersStayWithTheFirstOrigin) {
  TTestSite elsewhere({{"/landed", {200, "here"}}});
  TTestSite site({{"/same", {302, "", "/landed"}},
                  {"/landed", {200, "here"}},
                  {"/away", {302, "", elsewhere.Url("/landed")}}});
  const test::TChildResult run =
      RunChild(Grab, Args({"--batch", "-", "--header", "Authorization: Bearer T0KEN", "--header",
                           "X-Plain: kept"}),
               site.Url("/same") + "\n" + site.Url("/away") + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(site.HeadersOf("/landed").size(), 1u);
  EXPECT_EQ(HeaderOf(site.HeadersOf("/landed").front(), "Authorization"), "Bearer T0KEN");
  ASSERT_EQ(elsewhere.HeadersOf("/landed").size(), 1u);
  EXPECT_EQ(HeaderOf(elsewhere.HeadersOf("/landed").front(), "Authorization"), "(none)");
  EXPECT_EQ(HeaderOf(elsewhere.HeadersOf("/landed").front(), "X-Plain"), "kept");
}

TEST(RequestOptions, AProxyThatFailsIsNamedInTheRecord) {
  TTestSite site({{"/", {200, "through"}}});
  std::string gone;
  {
    test::TProxyProcess proxy(test::TProxyProcess::TKind::Http, "user", "pa55word");
    const test::TChildResult through = RunChild(
        Grab, Args({"--batch", "-", "--proxy", proxy.UrlWithCredentials()}), site.Url("/") + "\n");
    ASSERT_EQ(through.status, 0) << through.out << through.err;
    EXPECT_NE(HeaderOf(site.HeadersOf("/").front(), "Via").find("tinyproxy"), std::string::npos);
    gone = proxy.UrlWithCredentials();
  }
  const test::TChildResult down =
      RunChild(Grab, Args({"--batch", "-", "--proxy", gone}), site.Url("/") + "\n");
  EXPECT_EQ(down.status, 4);
  const std::vector<json> records = JsonLines(down.out);
  ASSERT_EQ(records.size(), 1u);
  const std::string reason = records.front()["reason"];
  EXPECT_TRUE(reason.starts_with("The proxy http://127.0.0.1:")) << reason;
  EXPECT_EQ(records.front()["reason_code"], "proxy");
  EXPECT_EQ((down.out + down.err).find("pa55word"), std::string::npos);
}

TEST(RequestOptions, BadValuesAreBadUsageAndShowNoSecret) {
  struct TCase {
    std::vector<std::string> args;
    std::string_view says;
  };
  const TCase cases[] = {
      {{"--header", "Authorization Bearer S3CRET", "http://a.example/"}, "'Authorization ...'"},
      {{"--header", "Authorization: S3CRET\r\nX: y", "http://a.example/"}, "'Authorization: ...'"},
      {{"--header", "Bad Name: x", "http://a.example/"}, "holds a character"},
      {{"--user-agent", "a\nb", "http://a.example/"}, "--user-agent cannot be sent"},
      {{"--proxy", "socks4://u:S3CRET@127.0.0.1:1", "http://a.example/"}, "socks5h://"},
      {{"--proxy", "http://u:S3CRET@127.0.0.1:1/path", "http://a.example/"}, "no path"},
      {{"--robots-agent", "Bad/1", "--crawl", "http://a.example/"}, "product token"},
      {{"--robots-agent", "Other", "--batch", "-"}, "for --crawl only"},
      {{"--sitemaps", "--batch", "-"}, "for --crawl only"},
      {{"--sitemaps", "--depth", "0", "--crawl", "http://a.example/"}, "depth 1"},
      {{"--cookies", "", "http://a.example/"}, "needs a file name"},
  };
  for (const TCase& c : cases) {
    const test::TChildResult run = RunChild(Grab, c.args);
    EXPECT_EQ(run.status, 2) << c.args.front();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("S3CRET"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace morvane
