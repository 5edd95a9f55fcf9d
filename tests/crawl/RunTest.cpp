// The many-pages run in process, against real servers on 127.0.0.1: the
// crawl's depth, scope, --max-pages and robots.txt held exactly, one fetch
// for every page however spelt, a record for every address whatever becomes
// of it, hostile sites, and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <set>

#include "app/page/StartRequest.h"
#include "app/crawl/Run.h"
#include "tests/crawl/TestSite.h"
#include "tests/hostile/HostileServer.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::TTestSite;
using TPages = std::map<std::string, TTestSite::TAnswer>;

// Common base for the tests. robots.txt stays in force here, so a test that doesn't want it sets
// ignore_robots itself, and one that needs other bounds changes its own copy.
TRunSettings Quick() {
  TRunSettings settings;
  settings.patterns = DefaultPatterns();
  settings.fetch = test::QuickSettings();
  settings.workers = 3;
  return settings;
}

// The lines of a list, handed over at once.
class TListSource : public TAddressSource {
 public:
  // The lines are copied into a deque because Next takes them from the front one by one, in the
  // order given.
  explicit TListSource(std::vector<std::string> lines) : lines_(lines.begin(), lines.end()) {}
  // An empty list gives nullopt, and Ended is true at that same moment. A nullopt from here
  // therefore means the end of the input, not a line that is still to come.
  std::optional<std::string> Next() override {
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  bool Ended() override { return lines_.empty(); }
  // The callback is dropped because no wait can arise: until the list is used up, Next has a line
  // at hand, so there is no later moment to announce.
  void OnReady(std::function<void()>) override {}
  // Dropping the remaining lines makes Ended true at once, and Next then returns nullopt.
  void Stop() override { lines_.clear(); }

 private:
  std::deque<std::string> lines_;
};

// Records by address.
using TRecords = std::map<std::string, TPageRecord>;

// Indexes the records and checks them in the same step: emplace refuses a key it already holds, so
// a second record for an address fails the test while the first one stays in the map. Tests that
// compare records.size() rely on this, since a duplicate would otherwise vanish unseen.
TRecords Records(const std::vector<TPageRecord>& list) {
  TRecords records;
  for (const TPageRecord& record : list) {
    EXPECT_TRUE(records.emplace(record.address, record).second) << "two records for " << record.address;
  }
  return records;
}

// Runs a crawl to its end and returns the records in the order the sink received them. The sink
// appends without a lock, so it depends on records being handed over one at a time and on none
// arriving after run.Crawl returns.
std::vector<TPageRecord> Crawl(const std::string& start, const TRunSettings& settings) {
  std::vector<TPageRecord> records;
  TManyPagesRun run(settings, [&](TPageRecord record) { records.push_back(std::move(record)); });
  run.Crawl(start);
  return records;
}

// The same for a list of addresses. The source is a local that must live until run.Batch returns,
// and the sink has the same need for one record at a time as in Crawl.
std::vector<TPageRecord> Batch(std::vector<std::string> lines, const TRunSettings& settings) {
  std::vector<TPageRecord> records;
  TManyPagesRun run(settings, [&](TPageRecord record) { records.push_back(std::move(record)); });
  TListSource source(std::move(lines));
  run.Batch(source);
  return records;
}

// The href goes into the markup unescaped, so a test whose href holds a double quote has to write
// its own tag. The newline keeps one link apart from the next.
std::string Link(std::string_view href) { return "<a href=\"" + std::string(href) + "\">x</a>\n"; }

// A chain /d0 -> /d1 -> ... -> /d5, each also linking to a side page.
TPages Chain() {
  TPages pages;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    pages["/d" + n] = {200, Link("/d" + std::to_string(i + 1)) + Link("/side" + n) + "p" + n + "@a.org"};
    pages["/side" + n] = {200, "side"};
  }
  return pages;
}

TEST(CrawlRun, HoldsTheDepthExactly) {
  TTestSite site(Chain());
  for (int depth : {0, 1, 3}) {
    TRunSettings settings = Quick();
    settings.depth = depth;
    settings.ignore_robots = true;
    // With depth 3 the crawl takes /d0, then /d1 and /side0, then /d2 and /side1, then /d3 and
    // /side2: 1 + 2 * 3 = 7 records. The links on /d3 would be hop 4 and must leave no record.
    const TRecords records = Records(Crawl(site.Url("/d0"), settings));
    // depth 0: the start; each hop adds a chain page and a side page
    EXPECT_EQ(records.size(), static_cast<std::size_t>(1 + 2 * depth)) << depth;
    for (const auto& [address, record] : records) {
      EXPECT_LE(record.depth, depth) << address;
      // The message is built only when the check fails, which is just when reason holds a value,
      // so the dereference is sound.
      EXPECT_FALSE(record.reason) << address << ": " << *record.reason;
    }
    const std::string last = site.Url("/d" + std::to_string(depth));
    ASSERT_TRUE(records.count(last)) << depth;
    EXPECT_EQ(records.at(last).depth, depth);
    // The page at the depth limit is still searched for addresses; only its links go no further.
    EXPECT_EQ(records.at(last).email, std::vector<std::string>{"p" + std::to_string(depth) + "@a.org"});
  }
}

TEST(CrawlRun, HoldsMaxPagesExactlyAndGoesBreadthFirst) {
  TPages pages;
  std::string index;
  // Thirty pages hang off the start, and each has one link a level deeper. A crawl that went depth
  // first would reach a /deeper page within its 12 and show a record of depth 2.
  for (int i = 0; i < 30; ++i) {
    index += Link("/p" + std::to_string(i));
    pages["/p" + std::to_string(i)] = {200, Link("/deeper" + std::to_string(i))};
  }
  pages["/"] = {200, index};
  TTestSite site(pages);
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  settings.max_pages = 12;
  const std::vector<TPageRecord> records = Crawl(site.Url("/"), settings);
  EXPECT_EQ(records.size(), 12u);
  // the start and the first eleven of its links, none deeper
  for (const TPageRecord& record : records) EXPECT_LE(record.depth, 1) << record.address;
  // robots.txt is ignored in this test, so it adds no request of its own and the requests must
  // match the records one for one.
  EXPECT_EQ(site.Requests().size(), 12u);
}

TEST(CrawlRun, AStartPastTheAddressBoundIsRefusedAsOverLong) {
  TTestSite site({{"/", {200, ""}}});
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  // Past the bound as written, and only once its bytes are escaped.
  for (const std::string& start :
       {site.Url("/" + std::string(MostAddressBytes, 'x')),
        site.Url("/a" + std::string(MostAddressBytes / 2, ' ') + "b")}) {
    // The first start is too long before its host is even counted. The second is only about half
    // the bound as written, but a space becomes the three bytes %20: with a bound of 16384, its
    // 8192 spaces grow to 24576 bytes. The length must therefore be checked after escaping as
    // well.
    const std::vector<TPageRecord> records = Crawl(start, settings);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().reason, "The address is longer than 16384 bytes");
    EXPECT_EQ(records.front().reason_code, TReasonCode::Address);
  }
  // An address refused for its length must not cause a request, not even for robots.txt, which is
  // off here anyway.
  EXPECT_TRUE(site.Requests().empty());
  // A start with another scheme still gives a record, so front() has something to read.
  EXPECT_EQ(Crawl("ftp://127.0.0.1/", settings).front().reason, "Not an http or https address");
}

TEST(CrawlRun, FetchesEveryPageOnceHoweverItIsSpelt) {
  // Ten links on the start lead to four addresses. The first six, with dot segments, %70 for p, a
  // fragment or spaces around them, all come down to /a/page.html. The empty segment in
  // /a//page.html is kept and makes another page, and /b/#top is /b/ without its fragment. With
  // the start itself that makes five. From /a/page.html, "../" leads back to the start.
  TTestSite spelt({
      {"/", {200, Link("/a/page.html") + Link("./a/page.html") + Link("/a/../a/page.html") +
                       Link("/a/%70age.html") + Link("/a/page.html#part") + Link("  /a/page.html ") +
                       Link("/a//page.html") + Link("/b/") + Link("/b/?") + Link("/b/#top")}},
      {"/a/page.html", {200, Link("/") + Link("../") + Link("/a/page.html")}},
      {"/a//page.html", {200, "another path"}},
      {"/b/", {200, "b"}},
  });
  const std::string other_spelling =
      "HTTP://127.0.0.1:" + std::to_string(spelt.Port()) + "/a/page.html";
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  const TRecords records = Records(Crawl(spelt.Url("/"), settings));
  // "/b/?" is a page of its own: an empty query is kept (RFC 3986, 6.2.3)
  EXPECT_EQ(records.size(), 5u);
  for (const char* path : {"/", "/a/page.html", "/a//page.html", "/b/", "/b/?"})
    EXPECT_EQ(spelt.Count(path), 1) << path;
  EXPECT_EQ(records.count(spelt.Url("/b/?")), 1u);
  EXPECT_EQ(records.count(other_spelling), 0u);
}

TEST(CrawlRun, FollowsLinkLoopsOnce) {
  TTestSite site({{"/a", {200, Link("/b") + Link("/a")}}, {"/b", {200, Link("/a") + Link("/b")}}});
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  // The limit is far above what two pages need, so only the memory of addresses already taken can
  // end this loop. Each page links to itself as well as to the other.
  settings.depth = 50;
  EXPECT_EQ(Crawl(site.Url("/a"), settings).size(), 2u);
  EXPECT_EQ(site.Count("/a"), 1);
  EXPECT_EQ(site.Count("/b"), 1);
}

TEST(CrawlRun, KeepsToItsScope) {
  TTestSite outside({{"/docs/x", {200, "outside"}}});
  const std::string elsewhere = outside.Url("/docs/x");
  TTestSite site({
      {"/docs/index.html", {200, Link("sub/a.html") + Link("/docs/b.html") + Link("/other.html") +
                                     Link(elsewhere) + Link("https://127.0.0.1/docs/c")}},
      {"/docs/sub/a.html", {200, "a"}},
      {"/docs/b.html", {200, "b"}},
      {"/other.html", {200, "other"}},
  });
  struct TCase {
    ScopeKind scope;
    std::set<std::string> paths;
  };
  // The prefix is the directory of the start, /docs/, not the whole path /docs/index.html;
  // otherwise sub/a.html and b.html would fall outside it. /other.html is what separates the two
  // cases.
  for (const TCase& c : {TCase{ScopeKind::Host, {"/docs/index.html", "/docs/sub/a.html", "/docs/b.html",
                                                 "/other.html"}},
                         TCase{ScopeKind::Prefix, {"/docs/index.html", "/docs/sub/a.html", "/docs/b.html"}}}) {
    TRunSettings settings = Quick();
    settings.ignore_robots = true;
    settings.scope = c.scope;
    std::set<std::string> paths;
    // site.Url("") is the scheme, host and port with no path, so cutting its length off an address
    // leaves the path to compare.
    for (const TPageRecord& record : Crawl(site.Url("/docs/index.html"), settings))
      paths.insert(record.address.substr(site.Url("").size()));
    EXPECT_EQ(paths, c.paths);
  }
  EXPECT_TRUE(outside.Requests().empty());
}

TEST(CrawlRun, AskesRobotsTxtOnceBeforeTheFirstPageAndObeysIt) {
  TTestSite site({
      {"/robots.txt", {200, "User-agent: *\nDisallow: /private\n\nUser-agent: Morvane2\nDisallow: /secret\n"}},
      {"/", {200, Link("/private/x") + Link("/secret/y") + Link("/open") + Link("/open2")}},
      {"/open", {200, Link("/secret/z") + Link("/")}},
      {"/open2", {200, "ok"}},
  });
  const TRecords records = Records(Crawl(site.Url("/"), Quick()));
  const std::vector<std::string> requests = site.Requests();
  // An assert rather than an expect, since front() on an empty list is undefined.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "/robots.txt");
  EXPECT_EQ(site.Count("/robots.txt"), 1);
  // Morvane2's own group: /secret is closed, /private (the "*" group's) open
  EXPECT_EQ(site.Count("/secret/y"), 0);
  EXPECT_EQ(site.Count("/secret/z"), 0);
  EXPECT_EQ(site.Count("/private/x"), 1);
  // The four are the start, /private/x, /open and /open2. /private/x has no page on the server but
  // is allowed, so it is requested and recorded. A link that robots.txt closes is dropped without
  // a record, unlike a closed start, which gets one.
  EXPECT_EQ(records.size(), 4u);
  EXPECT_EQ(records.count(site.Url("/secret/y")), 0u);

  // --ignore-robots reads none
  TTestSite ignored({{"/", {200, Link("/secret/y")}}, {"/robots.txt", {200, "User-agent: *\nDisallow: /\n"}}});
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  // This robots.txt closes the whole site, so two records prove that its rules had no effect.
  EXPECT_EQ(Crawl(ignored.Url("/"), settings).size(), 2u);
  EXPECT_EQ(ignored.Count("/robots.txt"), 0);
}

TEST(CrawlRun, WhatEachRobotsAnswerMeans) {
  // The filler rules carry the current size in their path, so no two are alike and none matches a
  // page of the test. /closed lands just past 400 KiB and /open just past 700 KiB, one on each
  // side of the 500 KiB that are read.
  std::string huge = "User-agent: *\n";
  while (huge.size() < 400 * 1024) huge += "Disallow: /never-" + std::to_string(huge.size()) + "\n";
  huge += "Disallow: /closed\n";  // within the first 500 KiB: obeyed
  while (huge.size() < 700 * 1024) huge += "Disallow: /never-" + std::to_string(huge.size()) + "\n";
  huge += "Disallow: /open\n";  // past it: not read
  struct TCase {
    const char* what;
    TTestSite::TAnswer robots;
    // Whether each page is requested. When the start is closed the other two must be false as
    // well, because their links are never seen.
    bool start_allowed;
    bool open_allowed;
    bool closed_allowed;
  };
  // A 4xx answer means no rules at all, even when its body closes everything, as in the first
  // case. A 503 closes the whole site. In the huge case the rule for /closed holds while the one
  // for /open is cut off.
  const TCase cases[] = {
      {"missing", {404, "User-agent: *\nDisallow: /\n"}, true, true, true},
      {"forbidden", {403, ""}, true, true, true},
      {"a server error", {503, ""}, false, false, false},
      {"binary", {200, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe:/", 18)}, true, true, true},
      {"huge", {200, huge}, true, true, false},
  };
  for (const TCase& c : cases) {
    // A new server for each case, so the counts start from zero.
    TTestSite site({{"/robots.txt", c.robots}, {"/", {200, Link("/open") + Link("/closed")}},
                    {"/open", {200, "o"}}, {"/closed", {200, "c"}}});
    const TRecords records = Records(Crawl(site.Url("/"), Quick()));
    EXPECT_EQ(site.Count("/"), c.start_allowed ? 1 : 0) << c.what;
    EXPECT_EQ(site.Count("/open"), c.open_allowed ? 1 : 0) << c.what;
    EXPECT_EQ(site.Count("/closed"), c.closed_allowed ? 1 : 0) << c.what;
    if (!c.start_allowed) {
      // The start gets a record that says why nothing came.
      ASSERT_EQ(records.size(), 1u) << c.what;
      const TPageRecord& record = records.begin()->second;
      EXPECT_TRUE(record.Failed());
      EXPECT_NE(record.reason->find("HTTP 503"), std::string::npos) << *record.reason;
    }
  }
}

TEST(CrawlRun, ARedirectThatLeavesTheScopeEndsThePageWithAReason) {
  TTestSite outside({{"/", {200, "outside"}}});
  // The redirects cover four ends: another port, a page in scope, a page that the index also links
  // to, and a page closed by robots.txt. The address /to-closed is itself allowed, so the rules
  // must be applied again to the target of the redirect.
  TTestSite site({
      {"/", {200, Link("/out") + Link("/in") + Link("/to-known") + Link("/known") + Link("/to-closed")}},
      {"/out", {302, "", outside.Url("/")}},
      {"/in", {301, "", "/landing"}},
      {"/landing", {200, "landed a@b.org"}},
      {"/to-known", {302, "", "/known"}},
      {"/known", {200, "known"}},
      {"/to-closed", {302, "", "/closed"}},
      {"/robots.txt", {200, "User-agent: *\nDisallow: /closed\n"}},
  });
  const TRecords records = Records(Crawl(site.Url("/"), Quick()));
  EXPECT_TRUE(outside.Requests().empty());
  ASSERT_TRUE(records.count(site.Url("/out")));
  const TPageRecord& out = records.at(site.Url("/out"));
  EXPECT_TRUE(out.Failed());
  EXPECT_NE(out.reason->find("outside the crawl's scope"), std::string::npos) << *out.reason;
  // The target was not requested, so the status that remains is that of the redirect itself.
  EXPECT_EQ(out.status, 302);
  // A record is kept under the address that was asked for, and final_address tells where the
  // redirect led. /landing therefore has no need of a record of its own.
  const TPageRecord& in = records.at(site.Url("/in"));
  EXPECT_FALSE(in.reason);
  EXPECT_EQ(in.final_address, site.Url("/landing"));
  EXPECT_EQ(in.email, std::vector<std::string>{"a@b.org"});
  EXPECT_NE(records.at(site.Url("/to-closed")).reason->find("robots.txt disallows"), std::string::npos);
  EXPECT_EQ(site.Count("/closed"), 0);
  // /known is fetched once, by itself or through the redirect
  EXPECT_EQ(site.Count("/known"), 1);
}

TEST(CrawlRun, AFailedPageGivesARecordAndItsLinksAreNotFollowed) {
  TTestSite site({{"/", {200, Link("/missing") + Link("/big") + Link("/dead")}},
                  {"/big", {200, std::string(5000, 'x')}}});
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  // The bound holds for the start page too, whose three short links stay well under 1000 bytes.
  // /big exceeds it with 5000. /missing and /dead have no page on the server and get a 404.
  settings.fetch.max_page_bytes = 1000;
  const TRecords records = Records(Crawl(site.Url("/"), settings));
  const TPageRecord& missing = records.at(site.Url("/missing"));
  EXPECT_EQ(missing.reason, "HTTP 404 Not Found");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.email.empty());
  EXPECT_TRUE(missing.links.empty());
  EXPECT_EQ(site.Count("/linked-from-404"), 0);
  EXPECT_EQ(records.at(site.Url("/big")).reason, "The page is larger than 1000 bytes");
  EXPECT_EQ(records.at(site.Url("/dead")).reason, "HTTP 404 Not Found");
}

TEST(CrawlRun, APageWithAHundredThousandLinks) {
  std::string index;
  for (int i = 0; i < 100000; ++i) index += "<a href=\"/p" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
  TTestSite site({{"/", {200, index}}});
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  // max_pages bounds the pages fetched, not the links read: the start must still list all 100000
  // of its links although only 19 of them are followed.
  settings.max_pages = 20;
  const std::vector<TPageRecord> records = Crawl(site.Url("/"), settings);
  EXPECT_EQ(records.size(), 20u);
  const auto start = std::find_if(records.begin(), records.end(),
                                  [](const TPageRecord& r) { return r.depth == 0; });
  // The lines below dereference start, so the test has to stop here if no record of depth 0 was
  // found.
  ASSERT_NE(start, records.end());
  EXPECT_FALSE(start->reason) << *start->reason;
  EXPECT_EQ(start->links.size(), 100000u);
  EXPECT_EQ(site.Requests().size(), 20u);
}

TEST(CrawlRun, LinksWithSpacesQuotesNonAsciiAndScripts) {
  // The markup is written by hand because Link puts double quotes around the href. The server
  // knows the pages by their escaped paths, so a link that was escaped wrongly would miss its page
  // and come back with a reason.
  TTestSite site({
      {"/", {200, "<a href='a b.html'>1</a><a href=\"q&quot;uote.html\">2</a><a href='/страница'>3</a>"
                  "<a href='javascript:alert(1)'>4</a><a href='mailto:x@y.org'>5</a><a href=\"\">6</a>"}},
      {"/a%20b.html", {200, "spaces"}},
      {"/q%22uote.html", {200, "quote"}},
      {"/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0", {200, "cyrillic"}},
  });
  TRunSettings settings = Quick();
  settings.ignore_robots = true;
  const TRecords records = Records(Crawl(site.Url("/"), settings));
  EXPECT_EQ(records.size(), 4u);
  for (const auto& [address, record] : records) EXPECT_FALSE(record.reason) << address << ": " << *record.reason;
  // The list holds absolute addresses in page order. Of six anchors four remain: the javascript
  // and mailto ones are left out, and the empty href resolves to the page itself. The last is
  // already fetched, so there are four records and not five.
  EXPECT_EQ(records.at(site.Url("/")).links,
            (std::vector<std::string>{site.Url("/a%20b.html"), site.Url("/q%22uote.html"),
                                      site.Url("/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0"),
                                      site.Url("/")}));
}

TEST(BatchRun, ARecordForEveryAddressReadEachFetchedOnce) {
  TTestSite site({{"/a", {200, "a@a.org <a href=/x>x</a>"}}, {"/b", {200, "b@b.org"}}});
  // Ten lines make five records: /a, the line with no address, /b, /missing and the closed port.
  // The two blank lines and the comment are skipped, and the second spellings of /a and /b add
  // nothing.
  const std::vector<std::string> lines = {
      site.Url("/a"),
      "",
      "   ",
      "# a comment",
      "no address here",
      site.Url("/b"),
      "  " + site.Url("/a") + "  ",  // the same address again
      "HTTP://127.0.0.1:" + std::to_string(site.Port()) + "/./b",
      site.Url("/missing"),
      "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/",
  };
  const TRecords records = Records(Batch(lines, Quick()));
  EXPECT_EQ(records.size(), 5u);
  EXPECT_EQ(site.Count("/a"), 1);
  EXPECT_EQ(site.Count("/b"), 1);
  // A refused line has no address to be known by, so its record is kept under the text as written.
  EXPECT_EQ(records.at("no address here").reason, std::string(AddressRefusedReason));
  EXPECT_EQ(records.at(site.Url("/a")).email, std::vector<std::string>{"a@a.org"});
  EXPECT_EQ(records.at(site.Url("/a")).links, std::vector<std::string>{site.Url("/x")});
  EXPECT_EQ(records.at(site.Url("/a")).depth, 0);
  EXPECT_EQ(site.Count("/x"), 0);  // a batch follows no link
  EXPECT_EQ(records.at(site.Url("/missing")).reason, "HTTP 404 Not Found");
  for (const auto& [address, record] : records)
    if (address.find(":" + std::to_string(site.Port())) == std::string::npos) {
      // Only two records lack this server's port, the refused line and the closed port, and both
      // must count as failed.
      EXPECT_TRUE(record.Failed()) << address;
    }
}

TEST(BatchRun, RecordsAreWrittenAsMadeAndComeInTheOrderPagesFinish) {
  using TText = std::function<std::string(const TPageRecord&)>;
  // Run once for each output format, as both must give the same text from the writing thread as
  // from the finished record.
  for (const TText& text_of : {TText(JsonLine), TText([](const TPageRecord& r) { return CsvRows(r); })}) {
    // /held answers only once the record of /quick, asked for after it, is out.
    test::TGate quick_written;
    // The gate is declared before the site and so is destroyed after it. The handler of /held
    // waits on the gate from a server thread, which must not outlast it.
    TTestSite site({{"/quick", {200, "q@a.org"}}},
                   {{"/held", [&](const httplib::Request&, httplib::Response& response, test::TGate&) {
                       quick_written.Wait(30);
                       response.set_content("h@a.org", "text/html");
                     }}});
    TRunSettings settings = Quick();
    std::mutex written_mutex;
    std::map<std::string, std::string> written;  // by address, from the threads that made them
    settings.write = [&](const TPageRecord& record) {
      const std::lock_guard lock(written_mutex);
      EXPECT_TRUE(written.emplace(record.address, text_of(record)).second) << record.address;
    };
    // The limits have to let both requests to this one host be under way together. If /quick had
    // to wait for /held, the gate would not open in time and the order checked below could not
    // come about.
    settings.limits = {2, 2, 0ms, 2};
    std::vector<TPageRecord> records;
    TManyPagesRun run(settings, [&](TPageRecord record) {
      // Written before it reaches the sink.
      {
        const std::lock_guard lock(written_mutex);
        EXPECT_TRUE(written.count(record.address)) << record.address;
      }
      // This lets /held answer, and only after the check above has seen the text of /quick
      // written. Its own record can therefore only come later.
      if (record.address == site.Url("/quick")) quick_written.Open();
      records.push_back(std::move(record));
    });
    TListSource source({site.Url("/held"), "no address", site.Url("/quick")});
    run.Batch(source);
    // The checks below index the list, so a wrong count must end the test here.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, "no address");  // refused at once, on the run's thread
    EXPECT_EQ(records[1].address, site.Url("/quick"));
    EXPECT_EQ(records[2].address, site.Url("/held"));
    EXPECT_EQ(records[2].email, std::vector<std::string>{"h@a.org"});
    // Each record was written whole, as the record itself gives it.
    for (const TPageRecord& record : records) EXPECT_EQ(written.at(record.address), text_of(record));
  }
}

TEST(BatchRun, APartialPageIsSearchedAndSaysSo) {
  // Promises 5000 bytes and ends after 31. The handler gives this same answer whatever path is
  // asked for.
  test::THostileServer server([](test::THostileConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\n"
           "<html>part@a.org <a href=/next>");
  });
  const TRecords records = Records(Batch({server.Url("/")}, Quick()));
  const TPageRecord& record = records.at(server.Url("/"));
  // A partial page carries a reason and yet does not count as failed: what came is searched, and
  // its addresses and links are kept. A caller that took any reason for a failure would lose them.
  EXPECT_TRUE(record.partial);
  EXPECT_FALSE(record.Failed());
  // the reason the single request gives
  EXPECT_EQ(record.reason, PartialPageReason(std::string_view("<html>part@a.org <a href=/next>").size(), 5000));
  EXPECT_EQ(record.email, std::vector<std::string>{"part@a.org"});
  EXPECT_EQ(record.links, std::vector<std::string>{server.Url("/next")});
}

TEST(BatchRun, AServerThatDripsGivesThePartThatCame) {
  test::THostileServer server([](test::THostileConnection& c) {
    c.ReadRequest();
    if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>drip@a.org ")) return;
    // a byte every 100 ms: inside the stall bound, under the rate floor
    while (c.Pause(100ms) && c.Send("x")) {
    }
  });
  // The map is a temporary that dies at the end of this statement, so the record is copied out; a
  // reference would dangle.
  const TPageRecord record = Records(Batch({server.Url("/")}, Quick())).at(server.Url("/"));
  EXPECT_TRUE(record.partial);
  EXPECT_EQ(record.email, std::vector<std::string>{"drip@a.org"});
}

TEST(BatchRun, OwnPatternUniqueAndSource) {
  TTestSite site({{"/", {200, "<title>Hi</title> x@a.org x@a.org y@a.org"}}});
  TRunSettings settings = Quick();
  settings.patterns.own = "<title>(.*?)</title>";
  settings.own_given = true;
  settings.unique = true;
  settings.with_source = true;
  TPageRecord record = Records(Batch({site.Url("/")}, settings)).at(site.Url("/"));
  // The value is the first group of the pattern, not the whole match, so the title tags are
  // absent.
  EXPECT_EQ(record.own, "Hi");
  EXPECT_FALSE(record.own_error);
  EXPECT_EQ(record.email, (std::vector<std::string>{"x@a.org", "y@a.org"}));
  ASSERT_TRUE(record.source);
  EXPECT_EQ(*record.source, "<title>Hi</title> x@a.org x@a.org y@a.org");

  // A pattern that does not compile spoils only its own result: own stays empty and own_error is
  // set, while the page has no reason because its download went well.
  settings.patterns.own = "(unclosed";
  record = Records(Batch({site.Url("/")}, settings)).at(site.Url("/"));
  EXPECT_FALSE(record.own);
  ASSERT_TRUE(record.own_error);
  EXPECT_FALSE(record.reason);
}

TEST(BatchRun, CancelRecordsTheDownloadsItCutAndNothingNeverRequested) {
  test::THostileServer server([](test::THostileConnection& c) {
    c.ReadRequest();
    // some bytes, then nothing until the server stops
    if (c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>")) c.Pause(30s);
  });
  TRunSettings settings = Quick();
  settings.fetch.stall_timeout_seconds = 0;  // only the cancel ends the downloads
  settings.limits = {2, 2, 0ms};
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(server.Url("/p" + std::to_string(i)));
  std::vector<TPageRecord> records;
  // The progress callback refers to run inside run's own initialiser. That works because the
  // callback is first needed once run.Batch is under way, when run is complete.
  TManyPagesRun run(settings, [&](TPageRecord record) { records.push_back(std::move(record)); },
                    [&](const TRunProgress& progress) {
                      // Each download delivers the 6 bytes of "<html>" and then stalls, so 12 is
                      // reached only when both have sent theirs. At 6 the second might not have
                      // begun, and its record could be missing. The callback may come again after
                      // that, so Cancel may be called more than once.
                      if (progress.bytes >= 12) run.Cancel();  // both running have begun
                    });
  TListSource source(lines);
  run.Batch(source);
  EXPECT_TRUE(run.Cancelled());
  // The two downloads under way, and nothing of the four that waited.
  const TRecords by_address = Records(records);
  ASSERT_EQ(by_address.size(), 2u);
  for (const auto& [address, record] : by_address) EXPECT_EQ(record.reason, "The download was cancelled");
  const TRunProgress progress = run.Progress();
  // A download that was cut counts both as done and as failed. The four addresses that were never
  // requested appear in neither number.
  EXPECT_EQ(progress.done, 2u);
  EXPECT_EQ(progress.failed, 2u);
}

}  // namespace
}  // namespace morvane
