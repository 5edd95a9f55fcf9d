// morvane2-grab --batch and --crawl as a person runs them: records beside
// what the single-page request shows for the same pages, the formats, the
// summary, exit statuses, Ctrl+C, and runs split over GNU parallel and
// level by level, which must come to what one process gives.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/PageExtraction.h"
#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TempFolder.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/hostile/HostileServer.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::ByAddress;
using test::JsonLines;
using test::RunChild;
using test::TTempFolder;
using test::TTestSite;

const std::string Grab = MORVANE_GRAB_PROGRAM;
// Bounds that end a misbehaving download at once.
const std::vector<std::string> Quick = {"--connect-timeout", "5", "--stall-timeout", "1"};

std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), Quick.begin(), Quick.end());
  return args;
}

std::vector<std::string> ManyArgs(std::vector<std::string> args) {
  args.push_back("--quiet");
  return Args(std::move(args));
}

std::string Link(std::string_view href) { return "<a href=\"" + std::string(href) + "\">x</a>\n"; }


TEST(GrabMany, RecordsHoldWhatTheSinglePageRequestShows) {
  // Corpus pages of several charsets, served as they are.
  const std::filesystem::path corpus(MORVANE_CORPUS_DIR);
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << MORVANE_CORPUS_DIR;
  std::map<std::string, TTestSite::TAnswer> pages;
  std::string line;
  std::getline(manifest, line);
  // Every 80th page: a spread over the corpus and its charsets.
  for (int taken = 0, read = 0; taken < 40 && std::getline(manifest, line); ++read) {
    if (read % 80 != 0) continue;
    const std::string file = line.substr(0, line.find('\t'));
    std::ifstream in(corpus / file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    pages["/p" + std::to_string(taken++)] = {200, text.str()};
  }
  TTestSite site(pages);
  std::string list;
  for (const auto& [path, page] : pages) list += site.Url(path) + "\n";
  const test::TChildResult batch = RunChild(Grab, ManyArgs({"--batch", "-", "--own", "<title>(.*?)</title>"}), list);
  ASSERT_EQ(batch.status, 0) << batch.err;
  const std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  ASSERT_EQ(records.size(), pages.size());
  for (const auto& [path, page] : pages) {
    const test::TChildResult one =
        RunChild(Grab, Args({"--json", "--own", "<title>(.*?)</title>", site.Url(path)}));
    ASSERT_EQ(one.status, 0) << one.err;
    const json shown = json::parse(one.out);
    const json& record = records.at(site.Url(path));
    for (const char* list_key : {"email", "url", "javascript"}) {
      EXPECT_EQ(record[list_key], shown["lists"][list_key]) << path;
      EXPECT_EQ(ListText(record[list_key].get<std::vector<std::string>>()), shown[list_key]) << path;
    }
    for (const char* pick_key : {"description", "keywords", "own"}) {
      const std::optional<std::string> pick =
          record[pick_key].is_null() ? std::nullopt : std::optional(record[pick_key].get<std::string>());
      EXPECT_EQ(PickText(pick), shown[pick_key]) << path << " " << pick_key;
    }
    for (const char* key : {"charset", "status", "partial", "reason", "own_error"})
      EXPECT_EQ(record[key], shown[key]) << path << " " << key;
  }
}

// Start, --batch and --crawl take and refuse the same addresses.
TEST(GrabMany, EveryModeTakesOneAddressRule) {
  TTestSite site({{"/", {200, "x@a.org" + Link("/b")}}, {"/b", {200, "y@a.org"}}});
  const std::string local = "http://localhost:" + std::to_string(site.Port()) + "/";
  std::string list = local + "\nno address here\n";
  const test::TChildResult batch = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  EXPECT_TRUE(records.at(local)["reason"].is_null()) << records.at(local)["reason"];
  EXPECT_EQ(records.at("no address here")["reason_code"], "address");

  const test::TChildResult crawl = RunChild(Grab, ManyArgs({"--crawl", local, "--delay", "0"}));
  EXPECT_EQ(crawl.status, 0) << crawl.err;
  records = ByAddress(JsonLines(crawl.out));
  EXPECT_EQ(records.size(), 2u) << crawl.out;
  EXPECT_TRUE(records.count(local + "b")) << crawl.out;

  // "www." needs no scheme, in a crawl as at Start: the crawl goes to look
  // the host up, and what is no address is refused before anything is asked.
  const std::pair<std::string, std::string> starts[] = {{"www.nowhere.invalid", "dns"},
                                                        {"nowhere.invalid", "address"},
                                                        {"ftp://ftp.nowhere.invalid/", "address"}};
  for (const auto& [start, code] : starts) {
    const test::TChildResult refused = RunChild(Grab, ManyArgs({"--crawl", start, "--ignore-robots"}));
    EXPECT_EQ(refused.status, 4) << start << ": " << refused.err;
    const std::vector<json> lines = JsonLines(refused.out);
    ASSERT_EQ(lines.size(), 1u) << start;
    if (code == "address") {
      EXPECT_EQ(lines[0]["address"], start);
    }
    EXPECT_EQ(lines[0]["reason_code"], code) << start << ": " << lines[0]["reason"];
  }
}

TEST(GrabMany, RecordsSayWhyInOneWord) {
  TTestSite site({{"/", {200, "x@a.org"}},
                  {"/moved/", {302, "", "/"}},
                  {"/robots.txt", {200, "User-agent: *\nDisallow: /closed\n"}}});
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  const std::string list = site.Url("/") + "\n" + site.Url("/missing") + "\n" + closed + "\n";
  const test::TChildResult batch = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  ASSERT_EQ(records.size(), 3u) << batch.out;
  const std::pair<std::string, json> codes[] = {
      {site.Url("/"), nullptr}, {site.Url("/missing"), "http_status"}, {closed, "connect"}};
  for (const auto& [address, code] : codes) {
    EXPECT_EQ(records.at(address)["reason_code"], code) << address;
    EXPECT_EQ(records.at(address)["reason"].is_null(), code.is_null()) << address;
    EXPECT_TRUE(records.at(address)["fetched_at"].is_string()) << address;
  }

  // A crawl's own refusals: robots.txt, and a redirect out of the scope.
  for (const auto& [start, code] : std::vector<std::pair<std::string, std::string>>{
           {site.Url("/closed"), "robots"}, {site.Url("/moved/"), "scope"}}) {
    const test::TChildResult crawl =
        RunChild(Grab, ManyArgs({"--crawl", start, "--scope", "prefix", "--delay", "0"}));
    const std::vector<json> lines = JsonLines(crawl.out);
    ASSERT_EQ(lines.size(), 1u) << crawl.out;
    EXPECT_EQ(lines[0]["reason_code"], code) << lines[0]["reason"];
  }
}

TEST(GrabMany, JsonLinesHaveTheInterfacesKeysInOrder) {
  TTestSite site({{"/", {200, "<meta name=\"description\" content=\"Hello\">x@a.org" + Link("/b")}}});
  const test::TChildResult result = RunChild(Grab, ManyArgs({"--batch", "-", "--with-source"}), site.Url("/") + "\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;  // no progress line into a file
  const std::vector<json> records = JsonLines(result.out);
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string> keys;
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(result.out.substr(0, result.out.find('\n')));
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "final_address", "depth", "status", "charset", "email",
                                            "url", "javascript", "description", "keywords", "own", "own_error",
                                            "partial", "reason", "reason_code", "fetched_at", "rendered",
                                            "links", "source"}));
  const json& record = records.front();
  EXPECT_EQ(record["status"], 200);
  EXPECT_EQ(record["description"], "Hello");
  EXPECT_TRUE(record["own"].is_null());
  EXPECT_TRUE(record["own_error"].is_null());
  EXPECT_EQ(record["links"], json::array({site.Url("/b")}));
}

TEST(GrabMany, ExitStatusesAndBadLists) {
  TTestSite site({{"/", {200, "fine"}}});
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "-"}), site.Url("/") + "\n").status, 0);
  const test::TChildResult failed = RunChild(Grab, ManyArgs({"--batch", "-"}), site.Url("/") + "\nnot an address\n");
  EXPECT_EQ(failed.status, 4);
  EXPECT_EQ(JsonLines(failed.out).size(), 2u);
  const test::TChildResult missing = RunChild(Grab, ManyArgs({"--batch", "/nonexistent/list"}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "/tmp"})).status, 2);
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "-", "--depth", "2"})).status, 2);
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--crawl", site.Url("/"), site.Url("/")})).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--jobs", "0", "--batch", "-"}).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--unique", site.Url("/")}).status, 2);
  // An empty list: nothing to do, nothing failed.
  const test::TChildResult empty = RunChild(Grab, ManyArgs({"--batch", "-"}), "\n# nothing\n");
  EXPECT_EQ(empty.status, 0);
  EXPECT_TRUE(empty.out.empty());
}

TEST(GrabMany, CsvSummaryAndOutputFile) {
  TTestSite site({
      {"/a", {200, "x@a.org, y@a.org <script>alert(\"a,b\")\n</script>" + Link("http://out.example/p")}},
      {"/b", {200, "x@a.org"}},
  });
  TTempFolder folder;
  const std::string list = site.Url("/a") + "\n" + site.Url("/b") + "\n" + site.Url("/missing") + "\n";
  const test::TChildResult result =
      RunChild(Grab, ManyArgs({"--batch", "-", "--format", "csv", "--summary", folder.File("summary.json"),
                           "--output", folder.File("rows.csv")}),
               list);
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_TRUE(result.out.empty());
  const std::string csv = folder.Read("rows.csv");
  EXPECT_TRUE(csv.starts_with("address,kind,value\r\n")) << csv;
  for (const std::string& row :
       {site.Url("/a") + ",email,x@a.org\r\n", site.Url("/a") + ",url,http://out.example/p\r\n",
        site.Url("/a") + ",javascript,\"<script>alert(\"\"a,b\"\")\n</script>\"\r\n",
        site.Url("/missing") + ",error,HTTP 404 Not Found\r\n"})
    EXPECT_NE(csv.find(row), std::string::npos) << row << "\nin\n" << csv;
  const json summary = json::parse(folder.Read("summary.json"));
  EXPECT_EQ(summary["pages"], 2);
  EXPECT_EQ(summary["failed"], 1);
  std::set<std::string> pages_of_x;
  for (const json& page : summary["email"]["x@a.org"]) pages_of_x.insert(page.get<std::string>());
  EXPECT_EQ(pages_of_x, (std::set<std::string>{site.Url("/a"), site.Url("/b")}));
  EXPECT_EQ(summary["url"]["http://out.example/p"], json::array({site.Url("/a")}));
}

TEST(GrabMany, RecordsGoOutWholeAsPagesFinish) {
  struct TCase {
    std::string format;
    std::string quick_lines;  // what comes out while /held is still held
  };
  for (const TCase& c : {TCase{"jsonl", ""}, TCase{"csv", "address,kind,value\r\n"}}) {
    // /held answers once the record of /quick, listed after it, is out.
    test::TGate quick_out;
    TTestSite site({{"/quick", {200, "q@a.org"}}},
                   {{"/held", [&](const httplib::Request&, httplib::Response& response, test::TGate&) {
                       quick_out.Wait(30);
                       response.set_content("h@a.org", "text/html");
                     }}});
    test::TRunningChild child(Grab, ManyArgs({"--batch", "-", "--format", c.format}),
                              site.Url("/held") + "\n" + site.Url("/quick") + "\n");
    const std::string quick_csv = c.quick_lines + site.Url("/quick") + ",email,q@a.org\r\n";
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    std::string out;
    while ((out = child.OutSoFar()).find(c.format == "csv" ? quick_csv : "}\n") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(10ms);
    quick_out.Open();
    const test::TChildResult result = child.Wait();
    EXPECT_EQ(result.status, 0) << c.format << ": " << result.err;
    if (c.format == "csv") {
      EXPECT_EQ(out, quick_csv);
      EXPECT_EQ(result.out, quick_csv + site.Url("/held") + ",email,h@a.org\r\n");
      continue;
    }
    const std::vector<json> records = JsonLines(result.out);
    ASSERT_EQ(records.size(), 2u) << result.out;
    EXPECT_EQ(JsonLines(out).size(), 1u) << out;
    EXPECT_EQ(records[0]["address"], site.Url("/quick"));
    EXPECT_EQ(records[1]["address"], site.Url("/held"));
    EXPECT_EQ(records[1]["email"], json::array({"h@a.org"}));
  }
}

TEST(GrabMany, InterruptWritesWholeRecordsAndExits130) {
  test::THostileServer server([](test::THostileConnection& c) {
    c.ReadRequest();
    if (c.Path() == "/robots.txt") {
      c.Send(test::PlainAnswer(""));
      return;
    }
    if (c.Path() == "/") {
      std::string links;
      for (int i = 0; i < 20; ++i) links += Link("/p" + std::to_string(i));
      c.Send(test::PlainAnswer("<html>" + links));
      return;
    }
    // every other page starts and then stalls
    if (c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<html>")) c.Pause(30s);
  });
  test::TRunningChild child(Grab, {"--crawl", server.Url("/"), "--stall-timeout", "0", "--quiet"});
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (child.OutSoFar().find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);  // the next downloads are running
  child.Signal(SIGINT);
  const test::TChildResult result = child.Wait();
  EXPECT_EQ(result.status, 130) << result.err;
  ASSERT_TRUE(result.out.ends_with('\n'));
  const std::map<std::string, json> records = ByAddress(JsonLines(result.out));  // each line whole
  EXPECT_GE(records.size(), 2u);
  EXPECT_TRUE(records.count(server.Url("/")));
  for (const auto& [address, record] : records)
    if (address != server.Url("/")) {
      EXPECT_FALSE(record["reason"].is_null()) << address;
    }
}

// The records of a run, as a set of lines (they come in the order pages
// finish), without the moment each page came.
std::multiset<std::string> LineSet(const std::string& out) {
  std::multiset<std::string> lines;
  for (json record : JsonLines(out)) {
    record.erase("fetched_at");
    lines.insert(record.dump());
  }
  return lines;
}

TEST(GrabMany, ABatchSplitOverGnuParallelGivesWhatOneProcessGives) {
  std::map<std::string, TTestSite::TAnswer> pages;
  std::string list;
  for (int i = 0; i < 12; ++i) {
    pages["/p" + std::to_string(i)] = {200, "p" + std::to_string(i) + "@a.org" + Link("/p" + std::to_string(i + 1))};
  }
  TTestSite site(pages);
  for (const auto& [path, page] : pages) list += site.Url(path) + "\n";
  const test::TChildResult one = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  ASSERT_EQ(one.status, 0) << one.err;
  const test::TChildResult split =
      RunChild("/usr/bin/parallel", {"--will-cite", "--pipe", "-N", "3", "-j", "4", Grab, "--batch", "-", "--quiet",
                                     "--stall-timeout", "1"},
               list);
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(LineSet(split.out), LineSet(one.out));
  EXPECT_EQ(LineSet(one.out).size(), 12u);
}

// The crawl level by level, as the README shows it: each level's records
// give their links, those not seen yet (and within the site) are the next
// level's batch.
const char* LevelLoop = R"(set -euo pipefail
grab=$1 start=$2 site=$3
echo "$start" > level0
sort -u level0 > seen
for n in 0 1 2; do
  "$grab" --batch level$n --quiet > records$n.jsonl || true
  [ $n = 2 ] && break
  jq -r '.links[]' records$n.jsonl | grep "^$site" | sort -u | comm -23 - seen > level$((n + 1))
  sort -u seen level$((n + 1)) -o seen
done
cat records0.jsonl records1.jsonl records2.jsonl
)";

TEST(GrabMany, ACrawlLevelByLevelGetsThePagesOfOneCrawl) {
  TTestSite outside({{"/", {200, "outside"}}});
  TTestSite site({
      {"/", {200, Link("/a") + Link("/b") + Link(outside.Url("/")) + Link("/a#again")}},
      {"/a", {200, Link("/c") + Link("/") + Link("/d")}},
      {"/b", {200, Link("/c") + Link("/e")}},
      {"/c", {200, Link("/f")}},  // depth 2: its links are not followed
      {"/d", {200, "d"}},
      {"/e", {200, Link("/g")}},
  });
  TTempFolder folder;
  folder.Write("loop.sh", LevelLoop);
  const test::TChildResult loop = RunChild(
      "/bin/bash", {"-c", "cd '" + folder.File("") + "' && bash loop.sh \"$0\" \"$1\" \"$2\"", Grab,
                    site.Url("/"), site.Url("/")});
  ASSERT_EQ(loop.status, 0) << loop.err;
  const test::TChildResult crawl =
      RunChild(Grab, ManyArgs({"--crawl", site.Url("/"), "--depth", "2", "--ignore-robots", "--delay", "0"}));
  ASSERT_EQ(crawl.status, 0) << crawl.err;
  const auto pages = [](const std::string& out) {
    std::set<std::string> addresses;
    for (const json& record : JsonLines(out)) addresses.insert(record["address"].get<std::string>());
    return addresses;
  };
  EXPECT_EQ(pages(loop.out), pages(crawl.out));
  EXPECT_EQ(pages(crawl.out), (std::set<std::string>{site.Url("/"), site.Url("/a"), site.Url("/b"),
                                                     site.Url("/c"), site.Url("/d"), site.Url("/e")}));
  EXPECT_TRUE(outside.Requests().empty());
}

}  // namespace
}  // namespace morvane
