// What morvane2-spread asks of morvane2-grab: --level and --pages-may-fail
// in the jobs, and the steps on its own machine (the jobs of a list, the
// next level of a crawl, the records checked and written at the end).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/crawl/Record.h"
#include "tests/crawl/TempFolder.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::RunChild;
using test::TTempFolder;
using test::TTestSite;

// Runs the grab program as a child process for each step of a spread run and compares its exit
// status, output and error text. Data passes between steps as text: --split turns a list into a
// plan of jobs, a batch gives JSON records, and --records with --expect checks those records
// against the plan. The statuses seen here are 4 for failed pages, 3 for missing records, 2 for
// options that do not go together and 1 for damaged records.
const std::string Grab = MORVANE_GRAB_PROGRAM;

std::vector<std::string> Quiet(std::vector<std::string> args) {
  args.insert(args.end(), {"--quiet", "--connect-timeout", "5", "--stall-timeout", "1"});
  return args;
}

// A final line break adds no empty line, so the size of the result is the number of records or
// addresses. A carriage return before the break stays in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>\n"; }


TEST(SpreadJobs, LevelAndPagesMayFail) {
  TTestSite site({{"/a", {200, "a@a.org"}}});
  const std::string list = site.Url("/a") + "\n" + site.Url("/missing") + "\n";
  const test::TChildResult level = RunChild(Grab, Quiet({"--batch", "-", "--level", "3"}), list);
  // The missing page fails the run, but its record must carry the given depth like that of the
  // good page.
  EXPECT_EQ(level.status, 4);
  for (const std::string& line : Lines(level.out)) EXPECT_EQ(json::parse(line)["depth"], 3) << line;
  const test::TChildResult may_fail = RunChild(Grab, Quiet({"--batch", "-", "--pages-may-fail"}), list);
  // The option changes only the exit status: the failed page still has its record, hence two
  // lines.
  EXPECT_EQ(may_fail.status, 0) << may_fail.err;
  EXPECT_EQ(Lines(may_fail.out).size(), 2u);
  // A level of a spread crawl takes the crawl's options; a batch alone does not.
  EXPECT_EQ(RunChild(Grab, Quiet({"--batch", "-", "--level", "1", "--depth", "2"}), "").status, 0);
  EXPECT_EQ(RunChild(Grab, Quiet({"--batch", "-", "--depth", "2"}), "").status, 2);
  EXPECT_EQ(RunChild(Grab, Quiet({"--crawl", site.Url("/a"), "--level", "1"})).status, 2);
  EXPECT_EQ(RunChild(Grab, Quiet({"--batch", "-", "--expect", "x"}), "").status, 2);
}

TEST(SpreadJobs, AListSplitsIntoJobsOfWholeSitesEachAddressOnce) {
  const std::string list =
      "http://a.example/1\n"
      "http://b.example/1\n"
      "  HTTP://A.EXAMPLE:80/1  \n"  // the first again, spelt otherwise
      "# a comment\n\n"
      "no address\n"
      "http://a.example/2\r\n"
      "https://a.example:8443/3\n"  // another scheme and port: the same site
      "http://c.example/1\n"
      "http://b.example/1\n";
  // The number is a target and not a hard limit, because a site is never divided: a.example has
  // three addresses and keeps them in one job. The next job is filled with b.example and the line
  // that is no address, and c.example is left for a third.
  const test::TChildResult jobs = RunChild(Grab, {"--batch", "-", "--split", "2"}, list);
  ASSERT_EQ(jobs.status, 0) << jobs.err;
  EXPECT_EQ(jobs.out,
            "# job\nhttp://a.example/1\nhttp://a.example/2\nhttps://a.example:8443/3\n"
            "# job\nhttp://b.example/1\nno address\n"
            "# job\nhttp://c.example/1\n");
  const test::TChildResult one_a_job = RunChild(Grab, {"--batch", "-", "--split", "1"}, list);
  // Four job headers, for a.example, b.example, the line that is no address and c.example, plus
  // the six distinct lines.
  EXPECT_EQ(Lines(one_a_job.out).size(), 4u + 6u);
  // A line that ends with a carriage return keeps it when read back.
  const test::TChildResult cr = RunChild(Grab, {"--batch", "-", "--split", "1"}, "no address\r\r\n");
  // Of the two carriage returns one belongs to the line ending and one to the text. Both are
  // written out again, so that reading the plan strips one and gives the same text.
  EXPECT_EQ(cr.out, "# job\nno address\r\r\n");
}

TEST(SpreadRecords, TheRecordsComeBackAsTheRunWroteThem) {
  TTestSite site({
      {"/a", {200, "x@a.org <script>s()</script><meta name=\"description\" content=\"d\">" + Link("/b")}},
      {"/b", {200, "=y@a.org"}},
  });
  TTempFolder folder;
  const std::string list = folder.Write("list", site.Url("/a") + "\n" + site.Url("/b") + "\n" +
                                                    site.Url("/missing") + "\nno address\n");
  // One job at a time keeps the records in the order of the list, which lets the output of
  // separate runs be compared byte for byte.
  const auto batch = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--batch", list, "--jobs", "1", "--own", "(y)@"};
    args.insert(args.end(), more.begin(), more.end());
    return RunChild(Grab, Quiet(args));
  };
  const test::TChildResult jsonl = batch({"--with-source"});
  ASSERT_EQ(jsonl.status, 4) << jsonl.err;
  // Every key a record has is read back.
  for (const std::string& line : Lines(jsonl.out)) {
    const std::optional<TPageRecord> record = RecordOfJsonLine(line);
    ASSERT_TRUE(record) << line;
    std::ostringstream again;
    WriteJsonLine(*record, again, TSourceInLine::Every);  // as a run --with-source writes it
    EXPECT_EQ(again.str(), line + "\n");
  }
  const std::string records_text = batch({}).out;
  const std::string records = folder.Write("records", records_text);
  const std::string plan = folder.Write("plan", RunChild(Grab, {"--batch", list, "--split", "9"}).out);
  const std::string summary_file = folder.Write("summary", "");
  const test::TChildResult csv = RunChild(
      Grab, {"--records", records, "--expect", plan, "--format", "csv", "--summary", summary_file});
  EXPECT_EQ(csv.status, 4) << csv.err;
  // CSV made later from stored records must equal the CSV that a run writes directly.
  EXPECT_EQ(csv.out, batch({"--format", "csv"}).out);
  std::ifstream summary_in(summary_file);
  // Four lines were given, but the missing page and the line that is no address count as failed
  // and not as pages.
  EXPECT_EQ(json::parse(summary_in)["pages"], 2);
  const test::TChildResult may_fail = RunChild(Grab, {"--records", records, "--pages-may-fail"});
  EXPECT_EQ(may_fail.status, 0);
  EXPECT_EQ(may_fail.out, records_text);
}

TEST(SpreadRecords, TheCheckNamesTheMissingAndDropsRepeats) {
  TTempFolder folder;
  const auto record = [](const std::string& address) {
    TPageRecord made;
    made.address = address;
    made.final_address = address;
    return JsonLine(made);
  };
  // The last line starts with bytes that are not valid UTF-8. Its record must still be matched to
  // it after passing through JSON.
  const std::string plan = folder.Write("plan", "# job\nhttp://a.example/1\nhttp://a.example/2\n# job\n\xff\xfe odd\n");
  const std::string records =
      folder.Write("records", record("http://a.example/1") + record("\xff\xfe odd") + record("http://a.example/1"));
  const test::TChildResult checked = RunChild(Grab, {"--records", records, "--expect", plan});
  EXPECT_EQ(checked.status, 3);
  EXPECT_NE(checked.err.find("no record of http://a.example/2"), std::string::npos) << checked.err;
  EXPECT_NE(checked.err.find("a second record of http://a.example/1 was dropped"), std::string::npos);
  // Three records came in and the repeated one was dropped. The missing address changes the status
  // but does not hold back the records that are there.
  EXPECT_EQ(Lines(checked.out).size(), 2u);  // the odd bytes' record matched its line
  const std::string damaged = folder.Write("damaged", record("http://a.example/1") + "{not json\n");
  EXPECT_EQ(RunChild(Grab, {"--records", damaged}).status, 1);
}

TEST(SpreadCrawl, TheNextLevelIsWhatTheCrawlWouldFollow) {
  TTestSite site({{"/robots.txt", {200, "User-agent: *\nDisallow: /private\n"}}});
  TTempFolder folder;
  const std::string start = site.Url("/");
  // Each call overwrites the same records file, so a call sees only the records passed to it.
  const auto next = [&](const std::string& records, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--crawl", start, "--next-level", folder.Write("records", records)};
    args.insert(args.end(), more.begin(), more.end());
    return RunChild(Grab, args);
  };
  // With no records yet, the next level is the start address itself.
  const test::TChildResult first = next("");
  EXPECT_EQ(first.out, start + "\n");
  TPageRecord root;
  root.address = start;
  root.final_address = start;
  // Seven links leave three: the other host is out of scope, /private/x is disallowed, the start
  // page is already done and /a is repeated.
  root.links = {site.Url("/a"), "http://other.example/", site.Url("/private/x"), start,
                site.Url("/moved"), site.Url("/b"), site.Url("/a")};
  TPageRecord moved;  // depth 1, redirected to /b
  moved.address = site.Url("/c");
  moved.final_address = site.Url("/b");
  moved.depth = 1;
  moved.links = {site.Url("/d"), site.Url("/e")};
  const std::string level0 = JsonLine(root);
  EXPECT_EQ(Lines(next(level0).out),
            (std::vector<std::string>{site.Url("/a"), site.Url("/moved"), site.Url("/b")}));
  // Without robots.txt the private address joins the other three.
  EXPECT_EQ(Lines(next(level0, {"--ignore-robots"}).out).size(), 4u);
  // The root's record already takes one of the two pages, so there is room for one more.
  EXPECT_EQ(Lines(next(level0, {"--max-pages", "2"}).out), std::vector<std::string>{site.Url("/a")});
  // Only the links of the deepest level are followed, so /a and /moved from the root's record do
  // not come up again.
  EXPECT_EQ(Lines(next(level0 + JsonLine(moved)).out), (std::vector<std::string>{site.Url("/d"), site.Url("/e")}));
  // The records reach depth 1, so their links would be at depth 2, past the limit.
  EXPECT_EQ(next(level0 + JsonLine(moved), {"--depth", "1"}).out, "");
  TPageRecord far = moved;
  far.address = site.Url("/far");
  far.final_address = far.address;
  far.links = {site.Url("/b"), site.Url("/e")};  // where /c went, and a repeat
  EXPECT_EQ(Lines(next(level0 + JsonLine(moved) + JsonLine(far)).out),
            (std::vector<std::string>{site.Url("/d"), site.Url("/e")}));
}

}  // namespace
}  // namespace morvane
