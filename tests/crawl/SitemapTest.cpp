// Sitemaps: what a file gives (urlset, index, gzip, the protocol's bounds,
// hostile files), which files a crawl reads, and --crawl --sitemaps over a
// real server on 127.0.0.1: the pages they list join the crawl at depth 1,
// within the scope, robots.txt and --max-pages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/crawl/Address.h"
#include "app/crawl/Sitemap.h"
#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/grabber/Gzip.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::TTestSite;
using TKind = TSitemap::TKind;

// Checks sitemap reading at two levels. The first tests hand bytes straight to ReadSitemap, or
// addresses to TSitemapFiles, and look at the locations kept and the problem reported. The
// CrawlSitemaps tests run the grab program as a child process against a TTestSite, and
// CrawlWithSitemaps turns its JSON lines into a map from path to depth. The sitemaps served there
// are built by FromBase while a request is answered, because the port is not known when the site's
// table is written.
std::string UrlSet(const std::vector<std::string>& locations) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& location : locations) xml += "<url><loc>" + location + "</loc></url>\n";
  return xml + "</urlset>\n";
}

// Each entry carries a lastmod beside its loc, so a reader that took every text inside an entry
// would fail the tests. The address goes in unescaped: one with an ampersand would have to be
// passed as "&amp;".
std::string Index(const std::vector<std::string>& locations) {
  std::string xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  for (const std::string& location : locations)
    xml += "<sitemap><loc>" + location + "</loc><lastmod>2024-01-01</lastmod></sitemap>";
  return xml + "</sitemapindex>";
}

using test::Gzip;

TEST(Sitemap, ReadsUrlSetsAndIndexesAsTheProtocolWritesThem) {
  // Three addresses are expected. The blanks and line breaks around the first are trimmed, "&amp;"
  // becomes "&", and the CDATA text is joined to the plain text before it. The image:loc of
  // another namespace, the entry with only a priority and the loc outside any url element give
  // nothing.
  const TSitemap urls = ReadSitemap(
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9'\n"
      "        xmlns:image='http://www.google.com/schemas/sitemap-image/1.1'>\n"
      "  <url><loc>\n   http://a.org/one   \n</loc><lastmod>2024-01-01</lastmod>\n"
      "    <image:image><image:loc>http://a.org/picture.jpg</image:loc></image:image></url>\n"
      "  <url><loc>http://a.org/q?x=1&amp;y=2</loc></url>\n"
      "  <url><loc>http://a.org/<![CDATA[cdata]]></loc></url>\n"
      "  <url><priority>0.5</priority></url>\n"
      "  <loc>http://a.org/outside-an-entry</loc>\n"
      "</urlset>");
  EXPECT_EQ(urls.kind, TKind::UrlSet);
  EXPECT_EQ(urls.locations,
            (std::vector<std::string>{"http://a.org/one", "http://a.org/q?x=1&y=2", "http://a.org/cdata"}));
  EXPECT_EQ(urls.problem, "");
  // No namespace at all, as many sites write it.
  EXPECT_EQ(ReadSitemap("<urlset><url><loc>http://a.org/</loc></url></urlset>").locations.size(), 1u);
  const TSitemap index = ReadSitemap(Index({"http://a.org/s1.xml", "http://a.org/s2.xml.gz"}));
  EXPECT_EQ(index.kind, TKind::Index);
  EXPECT_EQ(index.locations, (std::vector<std::string>{"http://a.org/s1.xml", "http://a.org/s2.xml.gz"}));
  // gzip, of one member or of two.
  EXPECT_EQ(ReadSitemap(Gzip(UrlSet({"http://a.org/z"}))).locations,
            std::vector<std::string>{"http://a.org/z"});
  // The XML is cut in the middle and each half compressed by itself, so the two gzip members make
  // sense only when joined. A reader that stopped after the first member would be left with half a
  // document and could not give both addresses cleanly.
  const std::string whole = UrlSet({"http://a.org/1", "http://a.org/2"});
  const std::size_t half = whole.size() / 2;
  EXPECT_EQ(ReadSitemap(Gzip(whole.substr(0, half)) + Gzip(whole.substr(half))).locations.size(), 2u);
}

TEST(Sitemap, KeepsToTheProtocolsBounds) {
  std::vector<std::string> many;
  // Exactly the greatest number of addresses is still within the bound, so the file must be read
  // with no problem reported.
  for (std::size_t i = 0; i < MostSitemapAddresses; ++i) many.push_back("http://a.org/" + std::to_string(i));
  const TSitemap full = ReadSitemap(UrlSet(many));
  EXPECT_EQ(full.locations.size(), MostSitemapAddresses);
  EXPECT_EQ(full.problem, "");
  // One address more keeps the earlier ones and adds a problem. This file is gzipped, so the bound
  // is also checked on unpacked content. The expected message spells out 50000 while the loop uses
  // the constant, so the two have to be kept in step.
  many.push_back("http://a.org/one-too-many");
  const TSitemap over = ReadSitemap(Gzip(UrlSet(many)));
  EXPECT_EQ(over.locations.size(), MostSitemapAddresses);
  EXPECT_NE(over.problem.find("more than 50000 addresses"), std::string::npos) << over.problem;
  // 60 MB of XML in 60 KB of gzip: read to the bound, what came before kept.
  const std::string bomb = Gzip("<urlset><url><loc>http://a.org/first</loc></url>" +
                                std::string(60u << 20, ' ') + "<url><loc>http://a.org/late</loc></url></urlset>");
  // Makes sure the packed file is tiny, so that the bound met below can only be the one on
  // unpacked bytes: 60 << 20 is 62914560 blanks, more than the 52428800 allowed. The second
  // address comes after the blanks and is therefore never reached.
  ASSERT_LT(bomb.size(), 100'000u);
  const TSitemap cut = ReadSitemap(bomb);
  EXPECT_EQ(cut.locations, std::vector<std::string>{"http://a.org/first"});
  EXPECT_NE(cut.problem.find("larger than 52428800 bytes"), std::string::npos) << cut.problem;
  // A location past the address bound is no address.
  const TSitemap long_one =
      ReadSitemap(UrlSet({"http://a.org/" + std::string(MostAddressBytes, 'x'), "http://a.org/short"}));
  EXPECT_EQ(long_one.locations, std::vector<std::string>{"http://a.org/short"});
  // Blanks around a location count towards no bound, before it or after.
  const std::string blanks(3 * MostAddressBytes, '\n');
  // The run of line breaks is three times the address bound, once before an address and once after
  // one. Counting raw text instead of trimmed text would lose both.
  EXPECT_EQ(ReadSitemap(UrlSet({blanks + "http://a.org/1", "http://a.org/2" + blanks})).locations,
            (std::vector<std::string>{"http://a.org/1", "http://a.org/2"}));
}

TEST(Sitemap, HostileFilesEndTheirReadingWithAReason) {
  struct TCase {
    std::string name;
    std::string bytes;
    // A part of the expected message, not the whole of it, since the check below uses find.
    std::string_view problem;
  };
  // Nested entities: a is "ha", and each of b to k is ten references to the one before it. Fully
  // expanded, k would be 10^10 copies of "ha", about 20 GB, so the file has to be refused at its
  // document type before anything is expanded.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a \"ha\">";
  for (char e = 'b'; e <= 'k'; ++e) {
    laughs += std::string("<!ENTITY ") + e + " \"";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(e - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><urlset><url><loc>http://a.org/&k;</loc></url></urlset>";
  std::string deep = "<urlset><url><loc>http://a.org/kept</loc></url>";
  // These elements are never closed, so the file is malformed as well, but the nesting bound is
  // met first and is the reason expected.
  for (int i = 0; i < 100'000; ++i) deep += "<url>";
  const TCase cases[] = {
      {"entities", laughs, "document type"},
      {"external entity",
       "<!DOCTYPE urlset SYSTEM \"file:///etc/passwd\"><urlset><url><loc>&x;</loc></url></urlset>",
       "document type"},
      {"depth", deep, "nests deeper"},
      {"not XML", "http://a.org/a plain list\n", "no well-formed XML"},
      {"unclosed", "<urlset><url><loc>http://a.org/x</loc></url>", "no well-formed XML"},
      {"HTML", "<html><body><a href='/x'>x</a></body></html>", "root element is <html>"},
      {"broken gzip", Gzip(UrlSet({"http://a.org/x"})).substr(0, 20), "no whole gzip file"},
      {"empty", "", "no well-formed XML"},
  };
  // No address in the table contains "ha", so finding it in a location would mean that an entity
  // had been expanded.
  for (const TCase& c : cases) {
    const TSitemap sitemap = ReadSitemap(c.bytes);
    EXPECT_NE(sitemap.problem.find(c.problem), std::string::npos) << c.name << ": " << sitemap.problem;
    for (const std::string& location : sitemap.locations)
      EXPECT_EQ(location.find("ha"), std::string::npos) << c.name;
  }
  // What was read before the nesting bound ended the reading is kept, just as with the size bound.
  EXPECT_EQ(ReadSitemap(deep).locations, std::vector<std::string>{"http://a.org/kept"});
}

TEST(Sitemap, FilesAreReadOnceEachOneAtATimeAndBounded) {
  TSitemapFiles files;
  // The second argument says whether an index listed the file; it comes back as listed_by_index.
  // Add returns false for an address it already knows, whichever way it was named.
  EXPECT_TRUE(files.Add("http://a.org/index.xml", false));
  EXPECT_FALSE(files.Add("http://a.org/index.xml", true));  // an index that names itself
  EXPECT_TRUE(files.Add("http://a.org/s1.xml", true));
  const std::optional<TSitemapFiles::TFile> first = files.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->address, "http://a.org/index.xml");
  EXPECT_FALSE(files.Next());  // until the first has come
  // Came releases the next file. Without this call Next would go on giving nothing, even though
  // s1.xml is waiting.
  files.Came();
  const std::optional<TSitemapFiles::TFile> second = files.Next();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->listed_by_index);
  files.Came();
  // Starts at 2 because index.xml and s1.xml were added above. Both have already been handed out
  // and still count, so the bound is on files ever added, not on those waiting.
  for (std::size_t i = 2; i < MostSitemapFiles; ++i)
    EXPECT_TRUE(files.Add("http://a.org/s" + std::to_string(i) + ".xml", true));
  EXPECT_FALSE(files.Add("http://a.org/one-more.xml", true));
}

using test::JsonLines;

// What --crawl --sitemaps gave: the paths with their depths, and stderr.
struct TCrawled {
  // Keyed by path without scheme, host and port. Failed pages are in it too, since they also get a
  // record.
  std::map<std::string, int> depths;
  std::string err;
};

TCrawled CrawlWithSitemaps(const TTestSite& site, std::vector<std::string> extra) {
  std::vector<std::string> args = {"--crawl", site.Url("/docs/"), "--sitemaps", "--quiet",
                                   "--delay", "0", "--stall-timeout", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  const test::TChildResult run = test::RunChild(MORVANE_GRAB_PROGRAM, args);
  // Status 4 means that some page failed, which is expected where a sitemap lists a missing page.
  // Any other status but 0 is an error of the run itself.
  EXPECT_TRUE(run.status == 0 || run.status == 4) << run.err;
  TCrawled crawled{{}, run.err};
  for (const json& record : JsonLines(run.out))
    crawled.depths[record["address"].get<std::string>().substr(site.Url("").size())] = record["depth"];
  return crawled;
}

// An answer made from the site's own address ("http://127.0.0.1:PORT"), as
// a sitemap names its pages, gzipped when asked.
TTestSite::TBehaviour FromBase(std::function<std::string(const std::string& base)> make,
                               bool gzip = false) {
  // The Host header of the request holds the address and port the client used, which gives the
  // base without asking the server object. The content type is the same with or without gzip, so
  // it gives the reader no hint about packing.
  return [make = std::move(make), gzip](const httplib::Request& request, httplib::Response& response,
                                        test::TGate&) {
    const std::string body = make("http://" + request.get_header_value("Host"));
    response.set_content(gzip ? Gzip(body) : body, "application/octet-stream");
  };
}

const std::map<std::string, TTestSite::TAnswer> DocsPages = {
    {"/docs/", {200, "<a href=\"/docs/linked\">x</a>"}},
    {"/docs/linked", {200, "<a href=\"/docs/deeper\">x</a>"}},
    {"/docs/deeper", {200, ""}},
    {"/docs/listed", {200, "<a href=\"/docs/from-listed\">x</a>"}},
    {"/docs/from-listed", {200, ""}},
    {"/docs/zipped", {200, ""}},
    {"/docs/private/page", {200, ""}},
    {"/blog/outside-prefix", {200, ""}},
};

TEST(CrawlSitemaps, ListedPagesJoinAtDepthOneWithinScopeAndRobots) {
  TTestSite other({{"/elsewhere.xml", {200, UrlSet({})}}});
  // These strings are captured by reference in the behaviours below, so they are declared before
  // the site and outlive its server.
  const std::string elsewhere = other.Url("/elsewhere.xml");
  const std::string other_page = other.Url("/docs/other-host");
  // robots.txt names an index; the index names two sitemaps, itself, a
  // sitemap on another origin and another index, which is not read.
  TTestSite site(DocsPages,
                 {{"/robots.txt", FromBase([](const std::string& base) {
                     return "User-agent: *\nDisallow: /docs/private/\n\nSitemap: " + base + "/maps/index.xml\n";
                   })},
                  {"/maps/index.xml", FromBase([&](const std::string& base) {
                     return Index({base + "/maps/a.xml", base + "/maps/b.xml.gz", base + "/maps/index.xml",
                                   elsewhere, base + "/maps/index2.xml"});
                   })},
                  {"/maps/index2.xml", FromBase([](const std::string& base) {
                     return Index({base + "/maps/c.xml"});
                   })},
                  {"/maps/a.xml", FromBase([&](const std::string& base) {
                     // Of these five, only the first two may become pages: the third is disallowed
                     // by robots.txt, the fourth lies outside the prefix and the fifth is on
                     // another host.
                     return UrlSet({base + "/docs/listed", base + "/docs/linked", base + "/docs/private/page",
                                    base + "/blog/outside-prefix", other_page});
                   })},
                  {"/maps/b.xml.gz", FromBase(
                                         [](const std::string& base) {
                                           // The missing page answers 404 but still gets a record
                                           // at depth 1.
                                           return UrlSet({base + "/docs/zipped", base + "/docs/missing"});
                                         },
                                         true)},
                  {"/maps/c.xml", FromBase([](const std::string&) { return UrlSet({}); })}});
  const TCrawled crawled = CrawlWithSitemaps(site, {"--scope", "prefix"});
  // /docs/linked is both linked from the start page and listed in a.xml, yet has one record. Links
  // found on a listed page count on from it, which puts /docs/from-listed at 2.
  EXPECT_EQ(crawled.depths, (std::map<std::string, int>{{"/docs/", 0},
                                                        {"/docs/linked", 1},
                                                        {"/docs/deeper", 2},
                                                        {"/docs/listed", 1},
                                                        {"/docs/from-listed", 2},
                                                        {"/docs/zipped", 1},
                                                        {"/docs/missing", 1}}));
  // index2.xml is fetched once, because only its content shows that it is an index. What it lists,
  // c.xml, is then not asked for.
  for (const char* once : {"/maps/index.xml", "/maps/a.xml", "/maps/b.xml.gz", "/maps/index2.xml"})
    EXPECT_EQ(site.Count(once), 1) << once;
  // /sitemap.xml is only a guess for sites whose robots.txt names no sitemap, so it must not be
  // tried here.
  for (const char* never : {"/maps/c.xml", "/docs/private/page", "/blog/outside-prefix", "/sitemap.xml"})
    EXPECT_EQ(site.Count(never), 0) << never;
  EXPECT_TRUE(other.Requests().empty());
  EXPECT_NE(crawled.err.find("index2.xml: an index listed by an index"), std::string::npos) << crawled.err;
}

TEST(CrawlSitemaps, CountTowardsMaxPages) {
  TTestSite site({{"/docs/", {200, ""}}},
                 {{"/robots.txt", FromBase([](const std::string& base) {
                     return "Sitemap: " + base + "/map.xml\n";
                   })},
                  {"/map.xml", FromBase([](const std::string& base) {
                     std::vector<std::string> listed;
                     for (int i = 0; i < 10; ++i) listed.push_back(base + "/docs/p" + std::to_string(i));
                     return UrlSet(listed);
                   })}});
  const TCrawled crawled = CrawlWithSitemaps(site, {"--max-pages", "3"});
  // The start page and ten listed pages make eleven candidates. The limit of 3 leaves the start
  // page and two of the listed ones.
  EXPECT_EQ(crawled.depths.size(), 3u);
  EXPECT_EQ(crawled.depths.at("/docs/"), 0);
}

TEST(CrawlSitemaps, WithoutSitemapLinesTheSitemapXmlThatRobotsAllows) {
  // robots.txt can be a fixed page, but sitemap.xml has to be a behaviour because it needs the
  // port in its address.
  const auto site_with = [](std::string robots) {
    return std::make_unique<TTestSite>(
        std::map<std::string, TTestSite::TAnswer>{{"/docs/", {200, ""}}, {"/robots.txt", {200, robots}}},
        std::map<std::string, TTestSite::TBehaviour>{
            {"/sitemap.xml", FromBase([](const std::string& base) { return UrlSet({base + "/docs/listed"}); })}});
  };
  const auto open = site_with("User-agent: *\nDisallow: /private\n");
  // The start page is empty, so /docs/listed can only have come from the guessed sitemap.
  EXPECT_EQ(CrawlWithSitemaps(*open, {}).depths.count("/docs/listed"), 1u);
  const auto closed = site_with("User-agent: *\nDisallow: /sitemap.xml\n");
  EXPECT_EQ(CrawlWithSitemaps(*closed, {}).depths.size(), 1u);
  EXPECT_EQ(closed->Count("/sitemap.xml"), 0);
  // Not reading robots.txt, the guess alone.
  const auto ignored = site_with("User-agent: *\nDisallow: /\n");
  EXPECT_EQ(CrawlWithSitemaps(*ignored, {"--ignore-robots"}).depths.count("/docs/listed"), 1u);
  EXPECT_EQ(ignored->Count("/robots.txt"), 0);
  // No sitemap at all: a note says so, and the crawl goes on.
  TTestSite bare({{"/docs/", {200, ""}}});
  const TCrawled crawled = CrawlWithSitemaps(bare, {});
  EXPECT_EQ(crawled.depths.size(), 1u);
  EXPECT_NE(crawled.err.find("sitemap.xml: not read (HTTP 404 Not Found)"), std::string::npos) << crawled.err;
}

}  // namespace
}  // namespace morvane
