// morvane2-grab --state: a crawl and a batch killed at random moments and
// run again until they end come to the records of one run that was never
// stopped, each page once; a run stopped by Ctrl+C fetches none of its
// written pages again; the summary covers the whole run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "tests/crawl/JsonLines.h"
#include "tests/crawl/TempFolder.h"
#include "tests/crawl/TestSite.h"
#include "tests/grabber/ChildProcess.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::TTestSite;

// The tests start the real program as a child process, so what they check is its exit status, its
// error output and the files it leaves.
const std::string Grab = MORVANE_GRAB_PROGRAM;

// Kills before the run is let end.
constexpr int Kills = 10;
// How long each page takes the server: long enough that a run is under way
// for about a second, so that the kills land everywhere in it.
constexpr auto PageTime = 15ms;

// The href goes in unescaped, so it must hold no quote or ampersand; the paths built below are
// letters, digits, slashes and hyphens.
std::string Link(const std::string& href) { return "<a href=\"" + href + "\">x</a>\n"; }

// A site of some three hundred pages: fifteen sections of twenty pages,
// each page linking along its section and across to the next, with
// robots.txt, pages that are missing and redirects to pages no link reaches.
std::map<std::string, TTestSite::TAnswer> Pages() {
  std::map<std::string, TTestSite::TAnswer> pages;
  constexpr int Sections = 15, PagesEach = 20;
  // Each /p page links to an address under /private/, so a crawl that keeps to these rules keeps
  // meeting links it may not follow.
  pages["/robots.txt"] = {200, "User-agent: *\nDisallow: /private/\n"};
  std::string index;
  for (int s = 0; s < Sections; ++s) {
    const std::string section = std::to_string(s);
    index += Link("/s" + section);
    // The sections form a ring: section 14 links to (14 + 1) % 15, which is section 0.
    std::string body = Link("/s" + std::to_string((s + 1) % Sections));
    for (int i = 0; i < PagesEach; ++i) body += Link("/p" + section + "-" + std::to_string(i));
    pages["/s" + section] = {200, body};
    // No page links to a /target address, so a crawl from "/" can find one only through the
    // Location of the matching /moved address.
    pages["/moved" + section] = {301, "", "/target" + section};
    pages["/target" + section] = {200, "reached only by a redirect: target" + section + "@site.test"};
    for (int i = 0; i < PagesEach; ++i) {
      const std::string name = section + "-" + std::to_string(i);
      // Page 3-19, for example, links to 3-0, since 20 % 20 is 0, then to 4-19, /private/3-19,
      // /missing3-1, since 19 % 3 is 1, and /moved3. The missing pages have no entry in the table,
      // and there are three distinct ones to a section, 45 in all.
      pages["/p" + name] = {
          200, "<p>p" + name + "@site.test</p>" + Link("/p" + section + "-" + std::to_string((i + 1) % PagesEach)) +
                   Link("/p" + std::to_string((s + 1) % Sections) + "-" + std::to_string(i)) +
                   Link("/private/" + name) + Link("/missing" + section + "-" + std::to_string(i % 3)) +
                   Link("/moved" + section)};
    }
  }
  pages["/"] = {200, index};
  return pages;
}

// The site answers every page after PageTime.
class TSlowSite {
 public:
  TSlowSite() : pages_(Pages()), site_({}, Behaviours()) {}
  std::string Url(const std::string& path) const { return site_.Url(path); }
  int Count(const std::string& path) { return site_.Count(path); }
  const std::map<std::string, TTestSite::TAnswer>& Table() const { return pages_; }

 private:
  std::map<std::string, TTestSite::TBehaviour> Behaviours() {
    std::map<std::string, TTestSite::TBehaviour> behaviours;
    // Each handler owns a copy of its answer, so it does not depend on the loop variable, which is
    // gone by the time a request comes.
    for (const auto& page : pages_)
      behaviours[page.first] = [answer = page.second](const httplib::Request&, httplib::Response& response,
                                                      test::TGate&) {
        // The wait is in the handler itself, so requests served side by side overlap: 347 pages at
        // 15 ms, eight at a time, take some 650 ms.
        std::this_thread::sleep_for(PageTime);
        response.status = answer.status;
        // Only the /moved rows carry a location; the others must go out without the header.
        if (!answer.location.empty()) response.set_header("Location", answer.location);
        response.set_content(answer.body, "application/octet-stream");
      };
    return behaviours;
  }

  // Must stay declared before site_: members are initialised in this order, and the initialiser of
  // site_ calls Behaviours(), which reads pages_.
  std::map<std::string, TTestSite::TAnswer> pages_;
  TTestSite site_;
};

// Neither bound should end the crawl: the sections are one link from "/", their pages two and the
// /moved addresses three, far below 20, and the site has far fewer than 10000 pages. Two runs can
// therefore be compared by the whole set of what they reached.
std::vector<std::string> CrawlArgs(const std::string& start, std::vector<std::string> more) {
  std::vector<std::string> args = {"--crawl", start, "--depth", "20", "--max-pages", "10000", "--jobs", "8",
                                   "--per-host", "8", "--delay", "0", "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every record's address, each counted.
std::map<std::string, int> Addresses(const std::string& jsonl) {
  // A new key starts at zero, so the first record of an address makes its count 1. Each line must
  // carry an address, as reading an absent key of a const json is undefined.
  std::map<std::string, int> addresses;
  for (const json& record : test::JsonLines(jsonl)) ++addresses[record["address"].get<std::string>()];
  return addresses;
}

// The set of e-mails of a summary, with the pages it counted.
std::pair<std::set<std::string>, std::pair<int, int>> SummaryOf(const std::string& text) {
  // Only the keys under "email" are taken, so comparing two results says nothing about what is
  // listed beneath each e-mail. The set makes their order irrelevant.
  const json summary = json::parse(text);
  std::set<std::string> emails;
  for (const auto& [email, pages] : summary["email"].items()) emails.insert(email);
  return {emails, {summary["pages"].get<int>(), summary["failed"].get<int>()}};
}

// Runs args, kills the run with SIGKILL after a random moment, Kills times,
// then lets it end; its last exit status.
int KilledAndResumed(const std::vector<std::string>& args, const std::function<void(int)>& after_kill = nullptr) {
  const std::string input;
  // Seeded anew each time, so the kills fall at other moments in each execution and a failure need
  // not repeat at once.
  std::mt19937 random(std::random_device{}());
  for (int kill = 0; kill < Kills; ++kill) {
    test::TRunningChild child(Grab, args, input);
    // A delay near 900 ms can outlast what is left of the crawl; the later rounds then start the
    // program on a run that has already ended, which has to work as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 900)(random)));
    // SIGKILL cannot be caught, so the program gets no chance to flush or tidy up: the next round
    // has only what had reached the files.
    child.Signal(SIGKILL);
    // The child must be gone before the next one starts, or that one could find the state still in
    // use and be refused. It also means that after_kill reads files nobody is writing.
    child.Wait();
    if (after_kill) after_kill(kill);
  }
  return test::RunChild(Grab, args, input).status;
}

TEST(Resume, ACrawlKilledAtRandomMomentsGivesEveryPageOnce) {
  TSlowSite site;
  const test::TTempFolder folder;
  // The reference run has no --state and is not disturbed; its records and summary are what the
  // interrupted crawl must arrive at.
  const test::TChildResult whole = test::RunChild(
      Grab, CrawlArgs(site.Url("/"), {"--output", folder.File("whole.jsonl"), "--summary", folder.File("whole.json")}));
  ASSERT_TRUE(whole.status == 0 || whole.status == 4) << whole.err;
  const std::map<std::string, int> expected = Addresses(folder.Read("whole.jsonl"));
  // The /p pages alone are 300, so a reference crawl that stopped early fails here instead of
  // making the comparison below an easy one.
  ASSERT_GT(expected.size(), 300u);
  bool interrupted = false;
  const int status = KilledAndResumed(
      CrawlArgs(site.Url("/"), {"--state", folder.File("state"), "--output", folder.File("parts.jsonl"),
                                "--summary", folder.File("parts.json")}),
      [&](int) {
        // Counting newlines leaves out a last line that the kill cut short. One kill that finds
        // fewer lines than the reference has addresses is enough to show that something was really
        // resumed.
        const std::string parts = folder.Read("parts.jsonl");
        interrupted = interrupted || std::count(parts.begin(), parts.end(), '\n') < std::ssize(expected);
      });
  EXPECT_TRUE(interrupted) << "every kill came after the crawl had ended";
  // The last run may have had little or nothing left to fetch, yet its status must be that of the
  // whole crawl.
  EXPECT_EQ(status, whole.status);
  const std::map<std::string, int> got = Addresses(folder.Read("parts.jsonl"));
  // A page recorded both before and after a kill would have a count of 2; the sets compared next
  // would hide that.
  for (const auto& [address, count] : got) EXPECT_EQ(count, 1) << address;
  std::set<std::string> expected_set, got_set;
  for (const auto& entry : expected) expected_set.insert(entry.first);
  for (const auto& entry : got) got_set.insert(entry.first);
  EXPECT_EQ(got_set, expected_set);
  EXPECT_EQ(SummaryOf(folder.Read("parts.json")), SummaryOf(folder.Read("whole.json")));
}

TEST(Resume, ABatchKilledAtRandomMomentsGivesEveryAddressOnce) {
  TSlowSite site;
  const test::TTempFolder folder;
  // The same bad line opens and closes the list, so a kill can fall between its two records, and a
  // resumed run has to know how many of them it has already written.
  std::string list = "not an address\n";
  for (const auto& [path, answer] : site.Table()) list += site.Url(path) + "\n";
  list += "not an address\n";
  const std::string file = folder.Write("list", list);
  const std::vector<std::string> args = {"--batch", file, "--jobs", "8", "--per-host", "8", "--quiet",
                                         "--state", folder.File("state"), "--output", folder.File("parts.jsonl")};
  const int status = KilledAndResumed(args);
  EXPECT_EQ(status, 4);  // the lines that are no address
  const std::map<std::string, int> got = Addresses(folder.Read("parts.jsonl"));
  // The table has 347 addresses: 300 pages, 45 section, /moved and /target entries, "/" and
  // robots.txt. The repeated bad line adds one distinct key, which makes 348.
  EXPECT_EQ(got.size(), site.Table().size() + 1);
  for (const auto& [address, count] : got)
    EXPECT_EQ(count, address == "not an address" ? 2 : 1) << address;
}

TEST(Resume, AfterCtrlCNoWrittenPageIsFetchedAgain) {
  TSlowSite site;
  const test::TTempFolder folder;
  const std::vector<std::string> args =
      CrawlArgs(site.Url("/"), {"--state", folder.File("state"), "--output", folder.File("out.jsonl")});
  {
    test::TRunningChild child(Grab, args);
    // The crawl must still be running when the signal comes: one that had already ended would not
    // give the status expected below.
    std::this_thread::sleep_for(500ms);
    child.Signal(SIGINT);
    // 130 is 128 plus SIGINT's 2, the shell's way of naming a signal.
    EXPECT_EQ(child.Wait().status, 130);
  }
  const std::map<std::string, int> first = Addresses(folder.Read("out.jsonl"));
  // With no record from the first run the loop below would check nothing and pass.
  ASSERT_FALSE(first.empty());
  const test::TChildResult rest = test::RunChild(Grab, args);
  ASSERT_TRUE(rest.status == 0 || rest.status == 4) << rest.err;
  for (const auto& [address, count] : first) {
    // The search starts at offset 7, past the two slashes of the scheme, so the first slash found
    // is the one that begins the path.
    const std::string path = address.substr(address.find('/', std::string_view("http://").size()));
    // The site outlives both runs, so its counts cover them together: a second fetch by the
    // resumed run would show as 2.
    EXPECT_EQ(site.Count(path), 1) << path;
  }
  // Run once more: it is finished, and asks for nothing.
  const auto before = folder.Read("out.jsonl");
  const test::TChildResult again = test::RunChild(Grab, args);
  // A finished run started again repeats the status of the run that finished it, and the output
  // stays the same byte for byte.
  EXPECT_EQ(again.status, rest.status) << again.err;
  EXPECT_EQ(folder.Read("out.jsonl"), before);
}

TEST(Resume, ACsvRunResumedHasOneHeader) {
  TSlowSite site;
  const test::TTempFolder folder;
  const std::vector<std::string> args = CrawlArgs(
      site.Url("/"), {"--format", "csv", "--state", folder.File("state"), "--output", folder.File("out.csv")});
  {
    test::TRunningChild child(Grab, args);
    std::this_thread::sleep_for(700ms);
    child.Signal(SIGTERM);
    // 143 is 128 plus SIGTERM's 15.
    EXPECT_EQ(child.Wait().status, 143);
  }
  const test::TChildResult rest = test::RunChild(Grab, args);
  ASSERT_TRUE(rest.status == 0 || rest.status == 4) << rest.err;
  const std::string csv = folder.Read("out.csv");
  EXPECT_TRUE(csv.starts_with("address,kind,value\r\n"));
  std::size_t headers = 0;
  // Each search begins one character past the last find, so a header repeated anywhere in the file
  // is counted, not only one at the start of a line.
  for (std::size_t at = csv.find("address,kind,value"); at != std::string::npos;
       at = csv.find("address,kind,value", at + 1))
    ++headers;
  EXPECT_EQ(headers, 1u);
  // The e-mail of the last page of the last section: a file holding nothing but its header would
  // pass the checks above.
  EXPECT_NE(csv.find("p14-19@site.test"), std::string::npos);
}

TEST(Resume, WhatCannotBeResumedIsRefusedAndLeftAsItWas) {
  TSlowSite site;
  const test::TTempFolder folder;
  // A page without links: a crawl of one page.
  const std::vector<std::string> begun =
      CrawlArgs(site.Url("/target0"), {"--state", folder.File("state"), "--output", folder.File("out.jsonl")});
  const test::TChildResult first = test::RunChild(Grab, begun);
  ASSERT_TRUE(first.status == 0 || first.status == 4) << first.err;
  // Taken once the first run has ended; the checks at the end of the test compare the files with
  // these bytes.
  const std::string state = folder.Read("state"), out = folder.Read("out.jsonl");
  folder.Write("text", "not a state\n");
  // Each case departs from the begun run in one respect, and says is a part of the message that
  // must name it.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {CrawlArgs(site.Url("/s1"), {"--state", folder.File("state")}), "is of another run: it was begun with --crawl"},
      {CrawlArgs(site.Url("/target0"), {"--state", folder.File("state"), "--scope", "prefix"}), "--scope host"},
      {CrawlArgs(site.Url("/target0"), {"--state", folder.File("state"), "--format", "csv"}), "--format jsonl"},
      {CrawlArgs(site.Url("/target0"), {"--state", folder.File("state"), "--summary", folder.File("sum")}),
       "without --summary"},
      {{"--batch", folder.File("text"), "--state", folder.File("state")}, "is of another run"},
      {CrawlArgs(site.Url("/target0"), {"--state", folder.File("text")}), "is not a state of morvane2-grab"},
      {CrawlArgs(site.Url("/target0"), {"--state", folder.File("state"), "--output", folder.File("state")}),
       "are one file"},
  };
  for (const auto& c : cases) {
    const test::TChildResult refused = test::RunChild(Grab, c.args);
    EXPECT_EQ(refused.status, 2) << c.says;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
  }
  EXPECT_EQ(folder.Read("text"), "not a state\n");
  // An output cut shorter than its records is no place to go on from.
  folder.Write("out.jsonl", out.substr(0, out.size() / 2));
  // The arguments are those of the begun run, so the shortened output is the only ground for
  // refusing it.
  const test::TChildResult cut = test::RunChild(Grab, begun);
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("fewer than the"), std::string::npos) << cut.err;
  EXPECT_EQ(folder.Read("out.jsonl"), out.substr(0, out.size() / 2));
  // Compared last, so that one check covers the refused arguments and the cut output alike.
  EXPECT_EQ(folder.Read("state"), state);
}

}  // namespace
}  // namespace morvane
