// morvane2-grab --batch and --crawl as a person runs them: records beside
// what the single-page request shows for the same pages, the formats, the
// summary, exit statuses, Ctrl+C, and runs split over GNU parallel and
// level by level, which must come to what one process gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/page/PageExtraction.h"
#include "app/crawl/Address.h"
#include "app/crawl/LineReader.h"
#include "app/crawl/Run.h"
#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TempFolder.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/grabber/FullFolder.h"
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

// The build passes in the path of the built program. The tests run it as a child process and judge
// it by its output, its exit status, the files it leaves and the requests a local server saw.
const std::string Grab = MORVANE_GRAB_PROGRAM;
// Bounds that end a misbehaving download at once.
const std::vector<std::string> Quick = {"--connect-timeout", "5", "--stall-timeout", "1"};

// The vector is taken by value, so a caller that still needs its own list keeps it unchanged. A
// test that needs another stall time, or none, passes its arguments straight to the child, because
// the bounds added here would come after its own.
std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), Quick.begin(), Quick.end());
  return args;
}

// Without --quiet, progress could mix into the error output that tests compare or print on
// failure.
std::vector<std::string> ManyArgs(std::vector<std::string> args) {
  args.push_back("--quiet");
  return Args(std::move(args));
}

// The href goes in unescaped, so it must hold no quote. The newline after the tag keeps links
// apart when pages are built by joining several of them.
std::string Link(std::string_view href) { return "<a href=\"" + std::string(href) + "\">x</a>\n"; }


// One batch run fetches the chosen pages together, then a --json run fetches each page alone, and
// the two are compared key by key. The server gives both runs the same bytes, so a difference
// comes from the program.
TEST(GrabMany, RecordsHoldWhatTheSinglePageRequestShows) {
  // Corpus pages of several charsets, served as they are.
  const std::filesystem::path corpus(MORVANE_CORPUS_DIR);
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << MORVANE_CORPUS_DIR;
  std::map<std::string, TTestSite::TAnswer> pages;
  std::string line;
  // The first row is read and dropped, so counting starts at the second.
  std::getline(manifest, line);
  // Every 80th page: a spread over the corpus and its charsets.
  for (int taken = 0, read = 0; taken < 40 && std::getline(manifest, line); ++read) {
    // read counts rows and taken counts pages kept, so rows 0, 80, 160 and so on up to 3120 become
    // /p0 to /p39. A shorter manifest simply gives fewer pages.
    if (read % 80 != 0) continue;
    // The file name is the first tab-separated column. A row without a tab is taken whole, since
    // substr with npos runs to the end.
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
  // Records come in the order pages finish, so they are looked up by address. As a map holds an
  // address once, the size check below also shows that no page is missing.
  const std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  ASSERT_EQ(records.size(), pages.size());
  for (const auto& [path, page] : pages) {
    const test::TChildResult one =
        RunChild(Grab, Args({"--json", "--own", "<title>(.*?)</title>", site.Url(path)}));
    ASSERT_EQ(one.status, 0) << one.err;
    const json shown = json::parse(one.out);
    const json& record = records.at(site.Url(path));
    // The lists are checked twice: as arrays against the "lists" object, then joined by ListText
    // against the text that the single-page request puts under the same key.
    for (const char* list_key : {"email", "url", "javascript"}) {
      EXPECT_EQ(record[list_key], shown["lists"][list_key]) << path;
      EXPECT_EQ(ListText(record[list_key].get<std::vector<std::string>>()), shown[list_key]) << path;
    }
    // In a record a pick that found nothing is null, while the single-page request shows a text
    // for it. PickText makes that text from the empty optional, so both cases go through one
    // comparison.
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
  // The site is addressed by the name localhost here, and the crawl must keep that name: the link
  // /b on the start page has to come out as this address followed by "b".
  const std::string local = "http://localhost:" + std::to_string(site.Port()) + "/";
  std::string list = local + "\nno address here\n";
  const test::TChildResult batch = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  EXPECT_TRUE(records.at(local)["reason"].is_null()) << records.at(local)["reason"];
  // A line that is no address still gets a record, filed under the line's own text.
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
    // With robots.txt left out of it, the start itself is what has to be looked up. The .invalid
    // domain is reserved and never resolves, so "dns" shows that the address was accepted and
    // "address" that it was turned down earlier.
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
  // No server listens on this port, so the connection itself fails, unlike /missing, where a
  // server answers with an error status.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  const std::string list = site.Url("/") + "\n" + site.Url("/missing") + "\n" + closed + "\n";
  const test::TChildResult batch = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  std::map<std::string, json> records = ByAddress(JsonLines(batch.out));
  ASSERT_EQ(records.size(), 3u) << batch.out;
  // A null code stands for a page that was grabbed. The checks below also hold reason and
  // reason_code to being null together.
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
    // With the prefix scope a crawl started at /moved/ may not leave that path, so its redirect to
    // / is out of bounds although the host is the same. The start is then the only record.
    const test::TChildResult crawl =
        RunChild(Grab, ManyArgs({"--crawl", start, "--scope", "prefix", "--delay", "0"}));
    const std::vector<json> lines = JsonLines(crawl.out);
    ASSERT_EQ(lines.size(), 1u) << crawl.out;
    EXPECT_EQ(lines[0]["reason_code"], code) << lines[0]["reason"];
  }
}

TEST(GrabMany, JsonLinesHaveTheInterfacesKeysInOrder) {
  TTestSite site({{"/", {200, "<meta name=\"description\" content=\"Hello\">x@a.org" + Link("/b")}},
                  {"/gone", {404, "gone"}}});
  // A page that failed, or a line that is no address, has the same keys, its source null.
  const test::TChildResult result =
      RunChild(Grab, ManyArgs({"--batch", "-", "--with-source", "--jobs", "1"}),
               site.Url("/") + "\n" + site.Url("/gone") + "\nno address\n");
  // Two of the three lines fail, which makes the status 4, yet each of the three still has its
  // record.
  ASSERT_EQ(result.status, 4) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;  // no progress line into a file
  const std::vector<json> records = JsonLines(result.out);
  ASSERT_EQ(records.size(), 3u);
  std::map<std::string, json> by_address;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> keys;
    // Plain json sorts its keys by name, which would hide the order in which they were written.
    // Hence ordered_json is used for the key check and plain json for the values.
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(line);
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"address", "final_address", "depth", "status", "charset", "email",
                                              "url", "javascript", "description", "keywords", "own", "own_error",
                                              "partial", "reason", "reason_code", "fetched_at", "rendered",
                                              "links", "source"}))
        << line;
    by_address[ordered["address"]] = json::parse(line);
  }
  // The server did send a body with its 404, but a failed page's source stays null all the same.
  EXPECT_TRUE(by_address.at(site.Url("/gone"))["source"].is_null());
  EXPECT_TRUE(by_address.at("no address")["source"].is_null());
  const json& record = by_address.at(site.Url("/"));
  EXPECT_NE(record["source"].get<std::string>().find("x@a.org"), std::string::npos);
  EXPECT_EQ(record["status"], 200);
  EXPECT_EQ(record["description"], "Hello");
  EXPECT_TRUE(record["own"].is_null());
  EXPECT_TRUE(record["own_error"].is_null());
  // Links are given as full addresses, so the "/b" of the page comes out with the site's scheme,
  // host and port. A later batch can take them as they are.
  EXPECT_EQ(record["links"], json::array({site.Url("/b")}));
}

// Status 0 means that no address failed, 4 that at least one did while the others were still
// reported, and 2 that the command line or the list could not be used.
TEST(GrabMany, ExitStatusesAndBadLists) {
  TTestSite site({{"/", {200, "fine"}}});
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "-"}), site.Url("/") + "\n").status, 0);
  const test::TChildResult failed = RunChild(Grab, ManyArgs({"--batch", "-"}), site.Url("/") + "\nnot an address\n");
  EXPECT_EQ(failed.status, 4);
  EXPECT_EQ(JsonLines(failed.out).size(), 2u);
  const test::TChildResult missing = RunChild(Grab, ManyArgs({"--batch", "/nonexistent/list"}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
  // A directory can be opened for reading on Linux but gives no lines, so it must be told apart
  // from an empty list, which ends with 0.
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "/tmp"})).status, 2);
  // Next come options that do not fit together: --depth goes with a crawl, a crawl takes one
  // start, --jobs needs at least 1, and --unique is refused for a single page.
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "-", "--depth", "2"})).status, 2);
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--crawl", site.Url("/"), site.Url("/")})).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--jobs", "0", "--batch", "-"}).status, 2);
  EXPECT_EQ(RunChild(Grab, {"--unique", site.Url("/")}).status, 2);
  // An empty list: nothing to do, nothing failed.
  const test::TChildResult empty = RunChild(Grab, ManyArgs({"--batch", "-"}), "\n# nothing\n");
  // The blank line and the one that starts with # are skipped. Were they recorded as bad
  // addresses, the status would be 4 and the output would not be empty.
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
  // With --output the records go to the file alone, and standard output stays empty.
  EXPECT_TRUE(result.out.empty());
  const std::string csv = folder.Read("rows.csv");
  EXPECT_TRUE(csv.starts_with("address,kind,value\r\n")) << csv;
  // A cell that holds quotes, a comma or a line break is wrapped in quotes and its inner quotes
  // are doubled, so alert("a,b") is written alert(""a,b""). Rows end in CRLF, while the line break
  // inside the script stays as the page had it.
  for (const std::string& row :
       {site.Url("/a") + ",email,x@a.org\r\n", site.Url("/a") + ",url,http://out.example/p\r\n",
        site.Url("/a") + ",javascript,\"<script>alert(\"\"a,b\"\")\n</script>\"\r\n",
        site.Url("/missing") + ",error,HTTP 404 Not Found\r\n"})
    EXPECT_NE(csv.find(row), std::string::npos) << row << "\nin\n" << csv;
  const json summary = json::parse(folder.Read("summary.json"));
  // Of three addresses, /a and /b were grabbed and /missing was not, so pages is 2 rather than 3.
  EXPECT_EQ(summary["pages"], 2);
  EXPECT_EQ(summary["failed"], 1);
  // The two pages are compared as a set because either may finish first.
  std::set<std::string> pages_of_x;
  for (const json& page : summary["email"]["x@a.org"]) pages_of_x.insert(page.get<std::string>());
  EXPECT_EQ(pages_of_x, (std::set<std::string>{site.Url("/a"), site.Url("/b")}));
  EXPECT_EQ(summary["url"]["http://out.example/p"], json::array({site.Url("/a")}));
}

// The page listed first is held back until the record of the second has been seen. That works only
// if the program fetches both at once and writes a record as soon as its page is done, instead of
// keeping list order or saving records for the end.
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
                       // The handler blocks here until the test opens the gate, so /held cannot
                       // finish before /quick has been seen.
                       quick_out.Wait(30);
                       response.set_content("h@a.org", "text/html");
                     }}});
    test::TRunningChild child(Grab, ManyArgs({"--batch", "-", "--format", c.format}),
                              site.Url("/held") + "\n" + site.Url("/quick") + "\n");
    const std::string quick_csv = c.quick_lines + site.Url("/quick") + ",email,q@a.org\r\n";
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    std::string out;
    // The wait is for the end of a whole record: "}" and a newline in JSON lines, or the header
    // with the complete row in CSV. After 20 seconds it gives up, and the checks below then fail
    // instead of the test hanging.
    while ((out = child.OutSoFar()).find(c.format == "csv" ? quick_csv : "}\n") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(10ms);
    // The gate must open before Wait, since the child cannot end while /held is unanswered.
    quick_out.Open();
    const test::TChildResult result = child.Wait();
    EXPECT_EQ(result.status, 0) << c.format << ": " << result.err;
    if (c.format == "csv") {
      // Equality, not a search, shows that nothing of /held had come out by then. The final output
      // is the same text with one row added after it.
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

TEST(GrabMany, ASignalEndsTheRunWithWholeRecordsAndAnHonestSummary) {
  struct TCase {
    int signal;
    int status;  // as a shell reports a program that the signal ended
  };
  // A shell reports 128 plus the number of the signal: SIGINT is 2 and gives 130, SIGTERM is 15
  // and gives 143, SIGHUP is 1 and gives 129.
  for (const TCase c : {TCase{SIGINT, 130}, TCase{SIGTERM, 143}, TCase{SIGHUP, 129}}) {
    test::THostileServer server([](test::THostileConnection& connection) {
      connection.ReadRequest();
      // An empty robots.txt forbids nothing, so the crawl goes on to the start page.
      if (connection.Path() == "/robots.txt") {
        connection.Send(test::PlainAnswer(""));
        return;
      }
      if (connection.Path() == "/") {
        std::string links;
        // Twenty links are far more than are fetched at once, so most of them are still waiting
        // when the signal comes. This is what lets the test see that waiting addresses get no
        // record.
        for (int i = 0; i < 20; ++i) links += Link("/p" + std::to_string(i));
        connection.Send(test::PlainAnswer("<html>a@b.org" + links));
        return;
      }
      // every other page starts and then stalls
      if (connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<html>")) connection.Pause(30s);
    });
    TTempFolder folder;
    folder.Write("summary.json", "{\"from\": \"an earlier run\"}\n");
    // The stall time is switched off and the quick bounds are left out. Otherwise the stalled
    // pages could end by themselves, with a reason other than the signal.
    test::TRunningChild child(Grab, {"--crawl", server.Url("/"), "--stall-timeout", "0", "--quiet", "--summary",
                                     folder.File("summary.json")});
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // The first newline means that the start page's record is out, and so that its links are
    // known.
    while (child.OutSoFar().find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(20ms);
    // The earlier run's summary went when this one started.
    EXPECT_FALSE(std::filesystem::exists(folder.File("summary.json"))) << c.signal;
    std::this_thread::sleep_for(200ms);  // the next downloads are running
    // The signal arrives while pages are half received, which is the state this test is about.
    child.Signal(c.signal);
    const test::TChildResult result = child.Wait();
    EXPECT_EQ(result.status, c.status) << c.signal << ": " << result.err;
    ASSERT_TRUE(result.out.ends_with('\n')) << c.signal;
    const std::map<std::string, json> records = ByAddress(JsonLines(result.out));  // each line whole
    ASSERT_TRUE(records.count(server.Url("/"))) << c.signal;
    // The start, and the downloads the signal cut (two at once to one host):
    // nothing for the addresses that were never requested.
    EXPECT_GE(records.size(), 2u) << c.signal;
    // Three is the start plus the two downloads under way. More would mean that waiting addresses
    // were recorded as well.
    EXPECT_LE(records.size(), 3u) << c.signal;
    for (const auto& [address, record] : records)
      if (address != server.Url("/")) {
        EXPECT_EQ(record["reason"], "The download was cancelled") << address;
        EXPECT_EQ(record["reason_code"], "cancelled") << address;
      }
    const json summary = json::parse(folder.Read("summary.json"));
    EXPECT_EQ(summary["pages"], 1) << c.signal;
    // The summary must agree with the records: the start is the one page grabbed, and the
    // downloads cut short count as failed.
    EXPECT_EQ(summary["failed"], records.size() - 1) << c.signal;
    EXPECT_EQ(summary["email"]["a@b.org"], json::array({server.Url("/")}));
  }
}

TEST(GrabMany, ASignalEndsASearchUnderWay) {
  // The doubled words over one word of a megabyte: hours without a bound.
  TTestSite site({{"/word", {200, "<p>" + std::string(1 << 20, 'a') + "</p>"}}, {"/fine", {200, "fine@a.org"}}});
  // The expression wants white space after a word, and the page is one word of 2^20 letters. A
  // backtracking search tries about each start with each length, some 2^39 attempts, before it can
  // say no. --own-limit 0 takes away the bound that would stop it.
  test::TRunningChild child(
      Grab, ManyArgs({"--batch", "-", "--own", "(\\w+)\\s+\\1", "--own-limit", "0", "--format", "jsonl"}),
      site.Url("/word") + "\n" + site.Url("/fine") + "\n");
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  // The record of /fine must come out while the other page is being searched, so one long search
  // may not hold up the rest of the run.
  while (child.OutSoFar().find("fine@a.org") == std::string::npos && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);
  const auto signalled = std::chrono::steady_clock::now();
  child.Signal(SIGINT);
  const test::TChildResult result = child.Wait();
  // The time is counted from the signal, so it measures how soon the search gives way.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);
  EXPECT_EQ(result.status, 130) << result.err;
  const std::map<std::string, json> records = ByAddress(JsonLines(result.out));
  // The page whose search was cut is still reported, with a reason of its own that tells a
  // cancelled search from a cancelled download.
  ASSERT_EQ(records.size(), 2u) << result.out;
  EXPECT_TRUE(records.at(site.Url("/fine"))["reason"].is_null());
  EXPECT_EQ(records.at(site.Url("/word"))["reason"], std::string(SearchCancelledReason));
  EXPECT_EQ(records.at(site.Url("/word"))["reason_code"], "cancelled");
}

TEST(GrabMany, OutputsThatWouldOverwriteAnInputAreBadUsage) {
  TTestSite site({{"/", {200, "x@a.org"}}});
  TTempFolder folder;
  const std::string list = site.Url("/") + "\n";
  folder.Write("list.txt", list);
  folder.Write("old.jsonl", "the records of an earlier run\n");
  // A hard link and a symbolic link give the list two more names. Comparing paths as text would
  // miss both, so the program has to find out which file a name leads to.
  ASSERT_EQ(link(folder.File("list.txt").c_str(), folder.File("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("list.txt", folder.File("soft.txt").c_str()), 0);
  const std::string in = folder.File("list.txt"), old = folder.File("old.jsonl");
  // Both names lead to one place where no file exists yet, so there is nothing on disk to compare
  // and the clash must be seen from the paths.
  const std::string fresh = folder.File("fresh.json"), spelt = folder.File("") + "./fresh.json";
  const std::vector<std::vector<std::string>> cases = {
      {"--batch", in, "--output", in},
      {"--batch", in, "--summary", in},
      {"--batch", in, "--output", folder.File("hard.txt")},
      {"--batch", folder.File("soft.txt"), "--summary", in},
      {"--batch", in, "--output", old, "--summary", old},
      {"--crawl", site.Url("/"), "--output", fresh, "--summary", spelt},  // one file yet to be made
  };
  for (const std::vector<std::string>& args : cases) {
    const test::TChildResult result = RunChild(Grab, ManyArgs(args));
    // The fourth argument is the path given to the first output option, which tells the cases
    // apart in a failure message.
    EXPECT_EQ(result.status, 2) << args[3];
    EXPECT_NE(result.err.find("are one file"), std::string::npos) << result.err;
  }
  // Standard input and output are files too.
  for (const std::string script : {"exec \"$0\" --batch - --quiet --output list.txt < list.txt",
                                    "exec \"$0\" --batch list.txt --quiet >> list.txt"}) {
    // The program's path follows the script and so becomes $0, and exec makes the shell's status
    // the program's own. The second script appends with >> because a plain > would have the shell
    // empty the list before the program started.
    const test::TChildResult result = RunChild("/bin/sh", {"-c", "cd '" + folder.File("") + "' && " + script, Grab});
    EXPECT_EQ(result.status, 2) << script << ": " << result.err;
  }
  // A clash is found before a file is emptied, created or written and before a page is requested,
  // so the list, the old records and the server's request log are as they were.
  EXPECT_EQ(folder.Read("list.txt"), list);
  EXPECT_EQ(folder.Read("old.jsonl"), "the records of an earlier run\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_TRUE(site.Requests().empty());
  // Two names of a terminal or of nothing are no clash.
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", in, "--output", "/dev/null", "--summary", "/dev/null"})).status, 0);
}

TEST(GrabMany, OutputsAreWrittenAsEditorsSave) {
  TTestSite site({{"/", {200, "x@a.org"}}});
  const std::string list = site.Url("/") + "\n";
  TTempFolder folder;
  // A file of two names: written in place, both names hold the records.
  folder.Write("first.jsonl", "old\n");
  ASSERT_EQ(link(folder.File("first.jsonl").c_str(), folder.File("second.jsonl").c_str()), 0);
  // The records are written through one name and read back through the other. Had the program
  // written a new file and renamed it over second.jsonl, first.jsonl would still say "old".
  ASSERT_EQ(RunChild(Grab, ManyArgs({"--batch", "-", "--output", folder.File("second.jsonl")}), list).status, 0);
  EXPECT_EQ(JsonLines(folder.Read("first.jsonl")).size(), 1u);
  // A pipe that a program reads: the records go into it, and it stays a pipe.
  ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0600), 0);
  std::string piped;
  // Opening a pipe for reading waits for a writer, so the reader needs a thread of its own.
  std::thread reader([&] { piped = folder.Read("pipe"); });
  test::TChildResult into_pipe;
  // Status 2 is what the program gives while the pipe has no reader, so it is started again until
  // the thread has got that far, at most 100 times with 20 ms between. Another status ends the
  // loop and is checked below.
  for (int tries = 0; tries < 100; ++tries) {  // until the reader has it open
    into_pipe = RunChild(Grab, ManyArgs({"--batch", "-", "--output", folder.File("pipe")}), list);
    if (into_pipe.status != 2) break;
    std::this_thread::sleep_for(20ms);
  }
  // The join comes first because piped belongs to the thread until it has ended.
  reader.join();
  EXPECT_EQ(into_pipe.status, 0) << into_pipe.err;
  EXPECT_EQ(JsonLines(piped).size(), 1u);
  EXPECT_TRUE(std::filesystem::is_fifo(folder.File("pipe")));
  // One that nobody reads is refused at once.
  const test::TChildResult unread = RunChild(Grab, ManyArgs({"--batch", "-", "--output", folder.File("pipe")}), list);
  // The thread has gone, so the same pipe now has no reader. The program must refuse it instead of
  // waiting for one to come.
  EXPECT_EQ(unread.status, 2);
  EXPECT_NE(unread.err.find("cannot write " + folder.File("pipe") + ": it is a pipe that no program reads"),
            std::string::npos)
      << unread.err;
  // A full device: the records and the summary cannot be written, and say so.
  const test::TFullFolder full;
  if (!full.Made()) GTEST_SKIP() << full.Why();
  // A failure while writing gives status 1, unlike the 2 for an output that is refused before the
  // run begins.
  for (const char* what : {"--output", "--summary"}) {
    const test::TChildResult result = RunChild(Grab, ManyArgs({"--batch", "-", what, full.FullDevice()}), list);
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_NE(result.err.find("cannot write " + full.FullDevice() + ": No space left on device"), std::string::npos)
        << result.err;
    // The device must still be a device: replacing it by a regular file would have let the write
    // succeed.
    EXPECT_TRUE(std::filesystem::is_character_file(full.FullDevice()));
  }
}

// Spreadsheets take a cell that starts with a sign such as =, + or @ as a formula. By default such
// a cell gets an apostrophe in front, and --csv-raw leaves it as it was found.
TEST(GrabMany, CsvCellsThatASpreadsheetWouldRunAreGuarded) {
  TTestSite site({{"/f", {200, "<meta name=\"description\" content=\"=HYPERLINK(1)\">"
                               "<meta name=\"keywords\" content=\"+1, -2\"><b>@SUM(A1)</b><i>\tTab</i>"}}});
  // The second line is no address, so its own text lands in the address column of an error row.
  // That column needs the guard as much as the values do.
  const std::string list = site.Url("/f") + "\n=cmd|' /C calc'!A0\n";
  const std::vector<std::string> own = {"--own", "<[bi]>(.*?)</[bi]>"};
  // Both runs use the same list and the same --own expression, so the two outputs differ only by
  // the extra arguments.
  const auto rows = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--batch", "-", "--format", "csv"};
    args.insert(args.end(), own.begin(), own.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return RunChild(Grab, ManyArgs(args), list).out;
  };
  const std::string guarded = rows({});
  // The apostrophe goes in before the quoting: +1, -2 becomes '+1, -2 and is then wrapped in
  // quotes for its comma. The row for the bad line is searched together with the line break before
  // it, to show that the apostrophe is the first character of the row.
  for (const std::string& row :
       {site.Url("/f") + ",description,'=HYPERLINK(1)\r\n", site.Url("/f") + ",keywords,\"'+1, -2\"\r\n",
        site.Url("/f") + ",own,'@SUM(A1)\r\n", std::string("\r\n'=cmd|' /C calc'!A0,error,")})
    EXPECT_NE(guarded.find(row), std::string::npos) << row << "\nin\n" << guarded;
  const std::string raw = rows({"--csv-raw"});
  for (const std::string& row : {site.Url("/f") + ",description,=HYPERLINK(1)\r\n",
                                 site.Url("/f") + ",keywords,\"+1, -2\"\r\n", std::string("\n=cmd|' /C calc'!A0,error,")})
    EXPECT_NE(raw.find(row), std::string::npos) << row << "\nin\n" << raw;
  // Without --format csv there are no cells to leave raw, so the option is refused.
  EXPECT_EQ(RunChild(Grab, ManyArgs({"--batch", "-", "--csv-raw"}), list).status, 2);
}

TEST(GrabMany, ListLinesAreTakenAsWrittenOrRefused) {
  TTestSite site({{"/bom", {200, "bom@a.org"}}, {"/landed", {200, "landed"}}, {"/long", {200, "long"}}});
  // The length is given because a C string would end at the zero byte. A program that cut the line
  // there would fetch /landed, which the check of the requests at the end would show.
  const std::string zero_line = site.Url("/landed") + std::string("\0evil", 5);
  // This line is too long for an address but short enough to be kept whole, so its record carries
  // the full text.
  const std::string long_line = site.Url("/long?") + std::string(MostAddressBytes, 'a');
  // At over twice the most a line may hold, this one is cut by the reader, and its record is filed
  // under the first MostLineBytes bytes.
  const std::string huge_line = site.Url("/long?") + std::string(MostLineBytes * 2, 'b');
  // As Notepad saves a list: a byte-order mark first.
  const std::string list = "\xEF\xBB\xBF" + site.Url("/bom") + "\r\n" + zero_line + "\n" + long_line + "\n" +
                           huge_line + "\n";
  const test::TChildResult result = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  EXPECT_EQ(result.status, 4) << result.err;
  const std::map<std::string, json> records = ByAddress(JsonLines(result.out));
  ASSERT_EQ(records.size(), 4u) << result.out;
  // The byte-order mark and the carriage return are both gone from the address, or this lookup
  // would find nothing.
  EXPECT_EQ(records.at(site.Url("/bom"))["email"], json::array({"bom@a.org"}));
  EXPECT_EQ(records.at(zero_line)["reason"], std::string(ZeroByteLineReason));
  EXPECT_EQ(records.at(long_line)["reason"], LongLineReason());
  EXPECT_EQ(records.at(huge_line.substr(0, MostLineBytes))["reason"], LongLineReason());
  for (const std::string& line : {zero_line, long_line})
    EXPECT_EQ(records.at(line)["reason_code"], "address");
  // The three refused lines led to no request at all, not even for a shortened address.
  EXPECT_EQ(site.Requests(), std::vector<std::string>{"/bom"});
}

// A sanitizer's shadow memory takes no bound on the address space.
constexpr bool SanitizedShadow =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    // The feature test has its own #if inside the #elif, because a compiler that lacks
    // __has_feature could not parse the call in the same condition.
    true;
#else
    false;
#endif
#else
    false;
#endif

TEST(GrabMany, APageThatCannotBeHeldFailsAloneAndTheRunGoesOn) {
  if (SanitizedShadow) GTEST_SKIP() << "a sanitizer's shadow memory takes no bound on the address space";
  // A page of 32 MB beside a small one: under a bound on the address space
  // that leaves room for the small one only, the large one fails with its
  // reason and the small one is grabbed after it.
  TTestSite site({{"/large", {200, std::string(32u << 20, 'w')}}, {"/small", {200, "small@a.org"}}});
  const std::string list = site.Url("/large") + "\n" + site.Url("/small") + "\n";
  // ulimit -v counts in KiB and holds for the shell and the program that replaces it. One job at a
  // time, with /large listed first, makes the small page come after the failure.
  const auto run = [&](long kibibytes) {
    // One arena, so that the bound is on the pages rather than on malloc's reserves.
    const std::string script = "ulimit -v " + std::to_string(kibibytes) +
                               " && MALLOC_ARENA_MAX=1 exec \"$0\" --batch - --quiet --jobs 1 --max-page-bytes 100000000";
    const test::TChildResult result = RunChild("/bin/sh", {"-c", script, Grab}, list);
    std::map<std::string, json> records;
    // Under a very low bound the program may not even start, and its output is then not worth
    // parsing. The empty map counts as "small page not grabbed".
    if (result.status == 0 || result.status == 4) records = ByAddress(JsonLines(result.out));
    return std::pair(result.status, records);
  };
  // The least bound, to 16 MiB, under which the small page is grabbed.
  long low = 64 << 10, high = 1 << 20;
  // The address is looked for before it is read, because at() throws when the record is missing.
  const auto small_grabbed = [&](long kibibytes) {
    const auto records = run(kibibytes).second;
    return records.count(site.Url("/small")) && records.at(site.Url("/small"))["reason"].is_null();
  };
  // The search relies on the upper end, 1 GiB, being enough, so this is checked first.
  ASSERT_TRUE(small_grabbed(high));
  // high stays a bound under which the small page was grabbed, and low rises to one that was too
  // little. The gap starts at 1024 - 64 = 960 MiB and halves to 480, 240, 120, 60, 30 and 15, so
  // six runs bring it to 16 MiB or less.
  while (high - low > (16 << 10)) {
    const long middle = (low + high) / 2;
    (small_grabbed(middle) ? high : low) = middle;
  }
  // high is now within 16 MiB of a bound that was too small, or of the 64 MiB floor. That leaves
  // far less to spare than the 32 MB that /large needs, whatever the program itself takes on this
  // machine.
  const auto [status, records] = run(high);
  EXPECT_EQ(status, 4);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.at(site.Url("/large"))["reason"], std::string(MemoryReason));
  EXPECT_EQ(records.at(site.Url("/large"))["reason_code"], "memory");
  EXPECT_TRUE(records.at(site.Url("/small"))["reason"].is_null());
}

TEST(GrabMany, ARobotsTxtThatNeverEndsClosesTheSiteWithinItsTime) {
  test::THostileServer server([](test::THostileConnection& connection) {
    connection.ReadRequest();
    // Other pages answer at once, so only robots.txt can hold this crawl up.
    if (connection.Path() != "/robots.txt") {
      connection.Send(test::PlainAnswer("<html>page"));
      return;
    }
    // A byte now and then: never a stall, never an end.
    if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nUser-agent: *\n")) return;
    // At one byte every 200 ms the promised 100000 bytes would take over five hours. Since bytes
    // keep coming, a limit on stalls would not end it, only one on the total time. The loop stops
    // when sending or pausing reports failure.
    while (connection.Send("#") && connection.Pause(200ms)) {
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const test::TChildResult result = RunChild(Grab, {"--crawl", server.Url("/"), "--quiet", "--max-time", "2"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  // A robots.txt that was not read to its end counts as forbidding the site, so the start is
  // refused and is the one record.
  EXPECT_EQ(result.status, 4) << result.err;
  const std::vector<json> records = JsonLines(result.out);
  ASSERT_EQ(records.size(), 1u) << result.out;
  const std::string reason = records[0]["reason"];
  EXPECT_NE(reason.find("robots.txt could not be read to its end"), std::string::npos) << reason;
}

// The records of a run, as a set of lines (they come in the order pages
// finish), without the moment each page came.
std::multiset<std::string> LineSet(const std::string& out) {
  // A multiset keeps duplicates, so a page that was recorded twice makes two runs differ.
  std::multiset<std::string> lines;
  for (json record : JsonLines(out)) {
    // The time of fetching differs between runs of the same pages and would make no two outputs
    // equal.
    record.erase("fetched_at");
    lines.insert(record.dump());
  }
  return lines;
}

TEST(GrabMany, ABatchSplitOverGnuParallelGivesWhatOneProcessGives) {
  std::map<std::string, TTestSite::TAnswer> pages;
  std::string list;
  for (int i = 0; i < 12; ++i) {
    // The links only give the records something to compare. A batch does not follow them, so it
    // does not matter that /p12 is missing from the site.
    pages["/p" + std::to_string(i)] = {200, "p" + std::to_string(i) + "@a.org" + Link("/p" + std::to_string(i + 1))};
  }
  TTestSite site(pages);
  for (const auto& [path, page] : pages) list += site.Url(path) + "\n";
  const test::TChildResult one = RunChild(Grab, ManyArgs({"--batch", "-"}), list);
  ASSERT_EQ(one.status, 0) << one.err;
  // --pipe with -N 3 hands each process three lines of the list, so twelve addresses go to four
  // processes. parallel holds back a process's output until it ends, which keeps records from
  // mixing, and its status is 0 only if none of them failed.
  const test::TChildResult split =
      RunChild("/usr/bin/parallel", {"--will-cite", "--pipe", "-N", "3", "-j", "4", Grab, "--batch", "-", "--quiet",
                                     "--stall-timeout", "1"},
               list);
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(LineSet(split.out), LineSet(one.out));
  // Two empty outputs would be equal as well, so the number of records is checked too.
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
  // By depth, / is 0, /a and /b are 1, /c, /d and /e are 2, and /f and /g lie beyond. /a#again is
  // the page /a and must count once in both ways. Levels 0 and 1 need a link within the site,
  // because under pipefail a grep that finds none ends the script.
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
  // After the -c text come $0, $1 and $2: the program, the start and the prefix that links must
  // have to stay in the site. The last two are the same address here.
  const test::TChildResult loop = RunChild(
      "/bin/bash", {"-c", "cd '" + folder.File("") + "' && bash loop.sh \"$0\" \"$1\" \"$2\"", Grab,
                    site.Url("/"), site.Url("/")});
  ASSERT_EQ(loop.status, 0) << loop.err;
  // Depth 2 matches the loop's levels 0, 1 and 2. The crawl ignores robots.txt and does not pause,
  // as the batches of the loop do not ask for that file either.
  const test::TChildResult crawl =
      RunChild(Grab, ManyArgs({"--crawl", site.Url("/"), "--depth", "2", "--ignore-robots", "--delay", "0"}));
  ASSERT_EQ(crawl.status, 0) << crawl.err;
  // Only the addresses are compared, since a batch knows nothing of the level it stands for.
  const auto pages = [](const std::string& out) {
    std::set<std::string> addresses;
    for (const json& record : JsonLines(out)) addresses.insert(record["address"].get<std::string>());
    return addresses;
  };
  EXPECT_EQ(pages(loop.out), pages(crawl.out));
  // The expected pages are spelt out as well, because both ways could agree and still be wrong,
  // for instance by stopping a level early.
  EXPECT_EQ(pages(crawl.out), (std::set<std::string>{site.Url("/"), site.Url("/a"), site.Url("/b"),
                                                     site.Url("/c"), site.Url("/d"), site.Url("/e")}));
  // Neither the loop nor the crawl may request the other site, although the start page links to
  // it.
  EXPECT_TRUE(outside.Requests().empty());
}

}  // namespace
}  // namespace morvane
