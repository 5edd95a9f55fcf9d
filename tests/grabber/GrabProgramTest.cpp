// morvane2-grab run as a child process against the test server.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "ChildProcess.h"
#include "TestPages.h"
#include "TestServer.h"
#include "app/page/StartRequest.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::RunChild;
using test::TChildResult;
using test::TGate;
using test::TTestServer;

// Exit status of morvane2-grab, as its --help tells them.
enum GrabStatus { Searched = 0, BadUsage = 2, Refused = 3, NotOpened = 4, Partial = 5 };

// The keys of the seven boxes, in the order of the tabs.
const std::vector<std::string> BoxKeys = {"email",    "url", "javascript", "description",
                                          "keywords", "own", "source"};

// Runs the program to its end and gives back its status, out and err. The input becomes its
// standard input, which the tests use with the address "-".
TChildResult Grab(const std::vector<std::string>& args, const std::string& input = "") {
  return RunChild(MORVANE_GRAB_PROGRAM, args, input);
}

// The arguments come by value, because "--json" is put in front of them. The exit status is
// dropped here, so a test that checks it calls Grab itself. Output that is not JSON makes
// json::parse throw, which fails the test.
json GrabJson(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "--json");
  const TChildResult result = Grab(args, input);
  return json::parse(result.out);
}

// gtest builds the fixture anew for each test, so each has a server of its own and no test sees
// the requests of another. Tests that need other routes use plain TEST and start their own server.
class GrabProgram : public ::testing::Test {
 protected:
  GrabProgram()
      : server_([](httplib::Server& routes, TGate&) {
          test::ServePages(routes);
          test::AddRedirectChain(routes);
        }) {}
  TTestServer server_;
};

// The page holds "Code: 42-17": group 2 of this pattern gives 17 here, and the text test below
// gets 42 from its first group.
TEST_F(GrabProgram, JsonHoldsTheBoxTexts) {
  const TChildResult result =
      Grab({"--json", "--own", "Code: (\\d+)-(\\d+)", "--group", "2", server_.Url("/rich")});
  EXPECT_EQ(result.status, Searched) << result.err;
  EXPECT_EQ(result.err, "");
  const json report = json::parse(result.out);
  // A box ends every entry with CR LF, the last one included. The source is the exception: it is
  // the page as it stands, with nothing added.
  EXPECT_EQ(report["email"], "admin@example.org\r\ninfo@example.org\r\n");
  EXPECT_EQ(report["url"], "http://example.org/a\r\nhttp://example.org/b\r\n");
  EXPECT_EQ(report["javascript"], "<script type=\"text/javascript\">var x = 1;</script>\r\n");
  EXPECT_EQ(report["description"], "A test page\r\n");
  EXPECT_EQ(report["keywords"], "one, two\r\n");
  EXPECT_EQ(report["own"], "17\r\n");
  EXPECT_EQ(report["source"], test::RichPage);
  EXPECT_TRUE(report["message"].is_null());
  EXPECT_TRUE(report["own_error"].is_null());
}

TEST_F(GrabProgram, JsonTellsHowThePageCame) {
  json report = GrabJson({server_.Url("/rich")});
  EXPECT_EQ(report["status"], 200);
  EXPECT_EQ(report["charset"], "utf-8");
  EXPECT_EQ(report["partial"], false);
  EXPECT_TRUE(report["reason"].is_null());
  // The lists hold the same entries as the boxes, but as an array and without the CR LF, so a
  // script need not split them.
  EXPECT_EQ(report["lists"]["email"], json({"admin@example.org", "info@example.org"}));
  EXPECT_EQ(report["lists"]["url"], json({"http://example.org/a", "http://example.org/b"}));
  EXPECT_EQ(report["lists"]["javascript"],
            json({"<script type=\"text/javascript\">var x = 1;</script>"}));

  // An error status is a page with its status; no reason, nothing failed.
  TChildResult result = Grab({"--json", server_.Url("/gone")});
  EXPECT_EQ(result.status, Searched) << result.err;
  report = json::parse(result.out);
  EXPECT_EQ(report["status"], 410);
  EXPECT_EQ(report["email"], "gone@example.org\r\n");
  EXPECT_EQ(report["source"], test::GonePage);

  // A page that came in part is searched, and says so.
  result = Grab({"--json", server_.Url("/cut")});
  // A cut page has a status of its own, 5, although its boxes are filled: a script can tell it
  // from a whole page without reading the JSON. The reason goes both into the report and to err.
  EXPECT_EQ(result.status, Partial) << result.err;
  report = json::parse(result.out);
  EXPECT_EQ(report["partial"], true);
  // In English, as every reason of the command.
  const std::string reason = "The page came only in part: " + std::to_string(test::CutPart.size()) +
                             " of " + std::to_string(test::CutAnnounced) + " bytes";
  EXPECT_EQ(report["reason"], reason);
  EXPECT_EQ(report["lists"]["email"], json({"part@example.org"}));
  EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;

  // Standard input has no status.
  report = GrabJson({"-"}, "<p>x@y.zz</p>");
  EXPECT_TRUE(report["status"].is_null());
  EXPECT_EQ(report["lists"]["email"], json({"x@y.zz"}));
  // A search that finds nothing gives an empty array, not null.
  EXPECT_EQ(report["lists"]["url"], json::array());
}

// Takes the JSON value and not a string, so that a null answers false: is_string() is asked first,
// as get<std::string>() would throw on null. regex_match needs the whole text to fit:
// "2001-02-03T04:05:06Z" does, with a fraction of a second it does not. It checks the shape, not
// that the month or hour is in range.
bool IsUtcSecond(const json& text) {
  static const std::regex Form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return text.is_string() && std::regex_match(text.get<std::string>(), Form);
}

TEST_F(GrabProgram, JsonSaysWhichPageAndWhy) {
  // The chain counts down, from /hop/2 to /hop/0. "address" keeps what was asked for and
  // "final_address" tells where the redirects ended.
  const std::string start = server_.Url("/hop/2");
  json report = GrabJson({start});
  EXPECT_EQ(report["address"], start);
  EXPECT_EQ(report["final_address"], server_.Url("/hop/0"));
  EXPECT_TRUE(IsUtcSecond(report["fetched_at"])) << report["fetched_at"];
  EXPECT_TRUE(report["reason"].is_null() && report["reason_code"].is_null());

  // The page's address must be the last of args: the loop compares the reported address with
  // args.back().
  struct TCase {
    std::vector<std::string> args;
    int status;
    std::string code;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  // One case for each reason code tested. The top-level name "invalid" is reserved and never
  // resolves, which gives "dns" without relying on a real host. /hop/11 needs more than the 10
  // redirects that --max-redirects allows at most. Several codes share status 4, so the code tells
  // more than the exit status.
  const TCase cases[] = {
      {{"no address"}, Refused, "address"},
      {{closed}, NotOpened, "connect"},
      {{"http://nowhere.invalid/"}, NotOpened, "dns"},
      {{server_.Url("/hop/11")}, NotOpened, "redirects"},
      {{"--max-page-bytes", "10", server_.Url("/rich")}, NotOpened, "too_large"},
      {{server_.Url("/cut")}, Partial, "cut_off"},
      {{server_.Url("/marker")}, NotOpened, "other"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const TChildResult result = Grab(args);
    EXPECT_EQ(result.status, c.status) << c.code << ": " << result.err;
    report = json::parse(result.out);
    EXPECT_EQ(report["reason_code"], c.code) << report["reason"];
    EXPECT_FALSE(report["reason"].is_null()) << c.code;
    // Scripts read the reasons: English, whatever the window says.
    const std::string reason = report["reason"].is_string() ? report["reason"].get<std::string>() : "";
    // In UTF-8 each byte of a letter outside ASCII has its top bit set, so one Russian letter
    // would fail this. A null reason becomes "" above and passes here, but the check before has
    // already reported it.
    EXPECT_TRUE(std::all_of(reason.begin(), reason.end(), [](char b) { return (b & 0x80) == 0; }))
        << c.code << ": " << reason;
    EXPECT_EQ(report["address"], c.args.back()) << c.code;
    // Only a download that was made says when it ended.
    EXPECT_EQ(IsUtcSecond(report["fetched_at"]), c.code != "address") << c.code;
  }

  // Standard input has no address to end at.
  report = GrabJson({"-"}, "<p>x@y.zz</p>");
  // "-" is reported as the address just as it was given. The time is set for standard input too.
  EXPECT_EQ(report["address"], "-");
  EXPECT_TRUE(report["final_address"].is_null());
  EXPECT_TRUE(IsUtcSecond(report["fetched_at"]));
}

// localhost has no dot, yet it is an address like any other, in every mode.
TEST_F(GrabProgram, LocalhostIsAnAddress) {
  const std::string local = "http://localhost:" + std::to_string(server_.Port()) + "/rich";
  const TChildResult result = Grab({"--json", local});
  EXPECT_EQ(result.status, Searched) << result.err;
  EXPECT_EQ(json::parse(result.out)["lists"]["email"],
            json({"admin@example.org", "info@example.org"}));
}

// Four ways for the page to tell its character set, or not to tell it, must give the same UTF-8
// texts. Group 0 is the whole match, so the pattern needs no brackets.
TEST_F(GrabProgram, RussianPagesComeOutAsUtf8) {
  for (std::string path : {"/ru-utf8", "/ru-meta", "/ru-header", "/ru-unlabelled"}) {
    const json report = GrabJson({"--own", "привет", "--group", "0", server_.Url(path)});
    EXPECT_EQ(report["description"], std::string(test::RussianDescription) + "\r\n") << path;
    EXPECT_EQ(report["own"], std::string(test::RussianPrivet) + "\r\n") << path;
    // The source is converted as well, not passed on in the bytes that the server sent.
    EXPECT_NE(report["source"].get<std::string>().find("<title>Привет, мир</title>"),
              std::string::npos)
        << path;
  }
}

TEST_F(GrabProgram, NoOwnPatternNoOwnResult) {
  const TChildResult result = Grab({"--json", server_.Url("/rich")});
  EXPECT_EQ(result.status, Searched);
  const json report = json::parse(result.out);
  // Nothing was asked, so nothing failed either.
  EXPECT_TRUE(report["own"].is_null());
  // With no pattern given both fields are null. After a search that found nothing a box would be
  // "" instead, as the email box is in the step limit test.
  EXPECT_TRUE(report["own_error"].is_null());
  EXPECT_EQ(report["email"], "admin@example.org\r\ninfo@example.org\r\n");
  EXPECT_EQ(result.err, "");
}

// "(" opens a group that is never closed, so the pattern fails to compile. The fault stays with
// its own box: the status is still 0 and the source is there, while own_error and err carry the
// message.
TEST_F(GrabProgram, AMalformedOwnPatternIsReported) {
  const TChildResult result = Grab({"--json", "--own", "(", server_.Url("/rich")});
  EXPECT_EQ(result.status, Searched);
  const json report = json::parse(result.out);
  EXPECT_TRUE(report["own"].is_null());
  EXPECT_TRUE(report["own_error"].get<std::string>().starts_with("TPattern(comp): "));
  EXPECT_EQ(report["source"], test::RichPage);
  EXPECT_NE(result.err.find("own pattern: TPattern(comp): "), std::string::npos) << result.err;
}

// "what" labels the case in the output of a failed check. "message" is compared whole with the
// report and looked for as a part of err.
struct TFailureCase {
  std::string what;
  std::vector<std::string> args;
  int status;
  std::string_view message;
};

TEST_F(GrabProgram, FailuresHaveTheirStatusAndMessage) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  const TFailureCase cases[] = {
      {"no address", {"http://"}, Refused, BadAddressMessage},
      {"no scheme", {server_.Url("/rich").substr(7)}, Refused, BadAddressMessage},
      {"closed port", {closed}, NotOpened, PageNotFoundMessage},
      {"over the bound",
       {"--max-page-bytes", "10", server_.Url("/rich")},
       NotOpened,
       PageNotFoundMessage},
  };
  for (const TFailureCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const TChildResult result = Grab(args);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    const json report = json::parse(result.out);
    EXPECT_EQ(report["message"], c.message) << c.what;
    // Null says that the box was not searched, where "" would say that it was and held nothing.
    for (const std::string& key : BoxKeys) EXPECT_TRUE(report[key].is_null()) << c.what << key;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
  }
}

// The download itself works, hence the 200, yet the page counts as not opened and no box is
// filled. The message is null here, unlike in the failures above, so the explanation has to come
// from the reason.
TEST_F(GrabProgram, TheMarkerPageCountsAsNotOpened) {
  const TChildResult result = Grab({"--json", server_.Url("/marker")});
  EXPECT_EQ(result.status, NotOpened);
  const json report = json::parse(result.out);
  EXPECT_TRUE(report["message"].is_null());
  for (const std::string& key : BoxKeys) EXPECT_TRUE(report[key].is_null()) << key;
  EXPECT_EQ(report["reason"], MarkerPageReason);
  EXPECT_EQ(report["status"], 200);
  EXPECT_NE(result.err.find(MarkerPageReason), std::string::npos) << result.err;
}

// Each tab has a heading line, and its entries end with LF where the JSON has CR LF. The source
// comes last.
TEST_F(GrabProgram, TextOutputHasTheSevenTabs) {
  const TChildResult result = Grab({"--own", "Code: (\\d+)", server_.Url("/rich")});
  EXPECT_EQ(result.status, Searched) << result.err;
  const std::string expected =
      std::string("=== Email ===\n") + "admin@example.org\ninfo@example.org\n" +
      "=== URL ===\n" + "http://example.org/a\nhttp://example.org/b\n" +
      "=== JavaScript ===\n" + "<script type=\"text/javascript\">var x = 1;</script>\n" +
      "=== Описание ===\nA test page\n" + "=== Кейворды ===\none, two\n" +
      "=== Своё ===\n42\n" + "=== Исходник ===\n" + std::string(test::RichPage);
  EXPECT_EQ(result.out, expected);
}

TEST(GrabText, LinesEndWithLfAndATerminalSeesNoControlOfThePage) {
  // A colour, a window title, a C1 control and a right-to-left override in
  // the description, and CR LF and a lone CR in the source.
  const std::string description = "red \x1b[31mtext\x1b]0;title\x07 \xc2\x85next \xe2\x80\xaereversed";
  const std::string page = "<html>\r\n<meta name=\"description\" content=\"" + description + "\">\r\nline\rend</html>";
  // The handler holds the page by reference and runs while the server lives, so the page must be
  // declared before the server, to be destroyed after it.
  TTestServer server([&](httplib::Server& routes, TGate&) {
    routes.Get("/", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html");
    });
  });
  // CR LF and a lone CR each become one LF: "line\rend" comes out as two lines. The page does not
  // end with a line break, so one is added after "</html>".
  const std::string source_lines =
      "=== Исходник ===\n<html>\n<meta name=\"description\" content=\"" + description + "\">\nline\nend</html>\n";
  // Into a file: the exact text, every line ended with LF.
  const TChildResult piped = Grab({server.Url("/")});
  ASSERT_EQ(piped.status, Searched) << piped.err;
  EXPECT_NE(piped.out.find("=== Описание ===\n" + description + "\n"), std::string::npos) << piped.out;
  EXPECT_TRUE(piped.out.ends_with(source_lines)) << piped.out;
  EXPECT_EQ(piped.out.find('\r'), std::string::npos);
  // On a terminal: every control of the page as an escape.
  const TChildResult shown = test::RunOnTerminal(MORVANE_GRAB_PROGRAM, {server.Url("/")});
  ASSERT_EQ(shown.status, Searched) << shown.out;
  const std::string visible = "red \\u001b[31mtext\\u001b]0;title\\u0007 \\u0085next \\u202ereversed";
  EXPECT_NE(shown.out.find("=== Описание ===\n" + visible + "\n"), std::string::npos) << shown.out;
  // The cast matters: where char is signed, the bytes of the Russian headings are negative and
  // would fail the comparison. A CR fails here, LF being the one control let through.
  for (const char c : shown.out)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  // The loop cannot catch these two, since their bytes are all 0x20 or more, so they are looked
  // for as whole sequences.
  EXPECT_EQ(shown.out.find("\xc2\x85"), std::string::npos);
  EXPECT_EQ(shown.out.find("\xe2\x80\xae"), std::string::npos);
  // --json there stays JSON, of the same texts.
  const TChildResult json_shown = test::RunOnTerminal(MORVANE_GRAB_PROGRAM, {"--json", server.Url("/")});
  const json report = json::parse(json_shown.out);
  EXPECT_EQ(report["description"], description + "\r\n");
  EXPECT_EQ(report["source"], page);
  // JSON writes characters below 0x20 inside strings as escapes, so a raw escape byte would mean
  // that something else had reached the terminal.
  EXPECT_EQ(json_shown.out.find('\x1b'), std::string::npos);
}

// One word of a megabyte: the doubled words of (\w+)\s+\1 cost the square
// of it, hours of searching without a bound.
const std::string LongWord(1 << 20, 'a');
// The page served with LongWord holds no white space, so \s+ can never match. The engine still
// tries from each of the 2^20 letters, running up to the word's end each time: some 2^39 letters
// in all.
constexpr const char* DoubledWords = "(\\w+)\\s+\\1";

// The limit must stop the search both as it is by default and when set to 1000. As with a
// malformed pattern, the own box fails alone and the status stays 0.
TEST(GrabOwnLimit, ASearchWithoutEndFailsAsTheOwnPattern) {
  TTestServer server([&](httplib::Server& routes, TGate&) {
    routes.Get("/word", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>" + LongWord + "</p>", "text/html");
    });
  });
  for (const std::vector<std::string>& limit :
       {std::vector<std::string>{}, std::vector<std::string>{"--own-limit", "1000"}}) {
    std::vector<std::string> args = {"--json", "--own", DoubledWords, server.Url("/word")};
    // An option and its value go in together at the front. The empty vector inserts nothing, which
    // leaves the default limit.
    args.insert(args.begin(), limit.begin(), limit.end());
    const TChildResult result = Grab(args);
    EXPECT_EQ(result.status, Searched) << result.err;
    const json report = json::parse(result.out);
    EXPECT_EQ(report["own_error"], "TPattern(exec): Search Step Limit Exceeded");
    EXPECT_TRUE(report["own"].is_null());
    EXPECT_EQ(report["email"], "");  // the other boxes are written as ever
    EXPECT_NE(result.err.find("own pattern: TPattern(exec): Search Step Limit Exceeded"), std::string::npos)
        << result.err;
  }
  // A negative limit is bad usage. 0 is accepted and means no limit, which the signal test below
  // relies on.
  EXPECT_EQ(Grab({"--own-limit", "-1", server.Url("/word")}).status, BadUsage);
}

// A shell reports a program ended by a signal as 128 plus the signal's number: SIGINT is 2 and
// gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129.
TEST(GrabSignals, ASignalEndsTheRequestAsAShellTellsIt) {
  struct TCase {
    int signal;
    int status;
    std::string path;  // a download that never ends, or a search that would take hours
  };
  for (const TCase& c : {TCase{SIGINT, 130, "/held"}, TCase{SIGTERM, 143, "/held"}, TCase{SIGHUP, 129, "/held"},
                         TCase{SIGTERM, 143, "/word"}}) {
    // Set in the server's handler and read in the test's own thread, hence atomic. It is declared
    // before the server, because the handlers refer to it until the server is gone.
    std::atomic<bool> asked{false};
    TTestServer server([&](httplib::Server& routes, TGate& gate) {
      routes.Get("/held", [&](const httplib::Request&, httplib::Response& response) {
        asked = true;
        // Holds the answer back, so that the download is still open when the signal comes. The
        // address in the late answer would appear in out if the child went on to search it.
        gate.Wait(30);
        response.set_content("late@example.org", "text/html");
      });
      routes.Get("/word", [&](const httplib::Request&, httplib::Response& response) {
        asked = true;
        response.set_content("<p>" + LongWord + "</p>", "text/html");
      });
    });
    // The child runs beside the test, so it can be signalled at work. With the limit at 0, nothing
    // but the signal cuts the search of /word short.
    test::TRunningChild child(MORVANE_GRAB_PROGRAM,
                              {"--own", DoubledWords, "--own-limit", "0", server.Url(c.path)});
    // Bounds the wait, so that a child that never asks for the page cannot hang the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!asked && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag is raised before the answer is sent, so the child still has to receive a megabyte
    // and begin its search. A signal sent at once would test the download again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the search under way
    // Timed from the signal, leaving out the wait before it. The steady clock is not moved by
    // changes to the system time.
    const auto signalled = std::chrono::steady_clock::now();
    child.Signal(c.signal);
    const TChildResult result = child.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20)) << c.path;
    EXPECT_EQ(result.status, c.status) << c.signal << ": " << result.err;
    // An interrupted run writes no part of its results.
    EXPECT_EQ(result.out, "") << c.signal;
  }
}

TEST_F(GrabProgram, ReadsThePageFromStandardInput) {
  // The length is given because a string made from the literal alone would end at the leading
  // zero, as an empty one. It is 15: the zero byte and the 14 characters after it.
  const std::string page = test::RussianPageUtf8() + std::string("\0after the zero", 15);
  const TChildResult result = Grab({"--json", "-"}, page);
  EXPECT_EQ(result.status, Searched) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["description"], std::string(test::RussianDescription) + "\r\n");
  EXPECT_EQ(report["source"], page);  // the zero byte and what follows it too
  EXPECT_EQ(report["charset"], "utf-8");

  // The bound on the page's size holds for standard input too, and going over it has the same
  // status as for a download.
  EXPECT_EQ(Grab({"--max-page-bytes", "5", "-"}, page).status, NotOpened);
}

// The same two bytes are read by different tables: CC FB is "Мы" in windows-1251 and "лШ" in
// koi8-r. The page names no set itself, so the result follows from the option.
TEST_F(GrabProgram, TheChosenCharsetHolds) {
  // "Мы" in windows-1251, read as the person says.
  const std::string page = "<p>\xCC\xFB</p>";
  for (const auto& [label, own] : {std::pair{"windows-1251", "Мы"}, std::pair{"cp1251", "Мы"},
                                  std::pair{"koi8-r", "лШ"}}) {
    const TChildResult result = Grab({"--json", "--charset", label, "--own", "<p>(.+)</p>", "-"}, page);
    EXPECT_EQ(result.status, Searched) << result.err;
    const json report = json::parse(result.out);
    EXPECT_EQ(report["own"], std::string(own) + "\r\n") << label;
    // cp1251 is another name for windows-1251, and the report gives the latter for both. The label
    // is a const char*, so the string_view is needed to compare its text and not its address.
    EXPECT_EQ(report["charset"], label == std::string_view("koi8-r") ? "koi8-r" : "windows-1251");
  }
}

// The complaint is a part of what err must contain, not the whole of it.
struct TUsageCase {
  std::vector<std::string> args;
  std::string_view complaint;
};

TEST(GrabUsage, BadCommandLines) {
  // Among the edges: an option as the last argument has no value left to take, "--group=" has an
  // empty one, which is not a number, and 11 is one over the largest count of redirects. utf-32 is
  // a real character set, yet it is refused like a made-up one.
  const TUsageCase cases[] = {
      {{}, "an ADDRESS is needed"},
      {{"http://a.b", "http://c.d"}, "only one ADDRESS"},
      {{"--bogus", "http://a.b"}, "unknown option '--bogus'"},
      {{"-x", "http://a.b"}, "unknown option '-x'"},
      {{"http://a.b", "--own"}, "--own needs a value"},
      {{"--json=yes", "http://a.b"}, "--json takes no value"},
      {{"--group", "two", "http://a.b"}, "--group needs a whole number"},
      {{"--group=", "http://a.b"}, "--group needs a whole number"},
      {{"--max-redirects", "11", "http://a.b"}, "from 0 to 10"},
      {{"--stall-timeout", "-1", "http://a.b"}, "--stall-timeout"},
      {{"--connect-timeout", "0", "http://a.b"}, "--connect-timeout"},
      {{"--max-page-bytes", "1k", "http://a.b"}, "--max-page-bytes"},
      {{"--charset", "no-such-set", "http://a.b"}, "--charset needs a character set"},
      {{"--charset", "utf-32", "http://a.b"}, "--charset needs a character set"},
  };
  for (const TUsageCase& c : cases) {
    const TChildResult result = Grab(c.args);
    EXPECT_EQ(result.status, BadUsage) << c.complaint;
    // Complaints go to err, so a script that reads out gets nothing it could take for results.
    EXPECT_EQ(result.out, "") << c.complaint;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  }
}

TEST(GrabUsage, HelpAndVersion) {
  const TChildResult help = Grab({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: morvane2-grab [options] ADDRESS\n")) << help.out;
  // Every exit status, and the bounds as they are by default.
  for (const char* told : {" 1 the results could not be", " 2 bad usage", "130, 143, 129", "SIGHUP", "--csv-raw",
                           "--max-time SECS", "(default: 180; 0: never)"})
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  // The short option must print the very same text, so it needs no checks of its own.
  EXPECT_EQ(Grab({"-h"}).out, help.out);

  const TChildResult version = Grab({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("morvane2-grab ") + MORVANE_VERSION + "\n");
}

TEST(GrabUsage, ADoubleDashEndsTheOptions) {
  // What follows is an address, refused as one, even when it looks like an
  // option.
  for (std::string address : {"--own", "-h", "--help"}) {
    const TChildResult result = Grab({"--json", "--", address});
    // Status 3 shows that the word was read as an address: as an option, --help would have ended
    // with 0 and a lone --own with 2.
    EXPECT_EQ(result.status, Refused) << address << ": " << result.err;
    EXPECT_EQ(json::parse(result.out)["message"], BadAddressMessage) << address;
  }
}

// The pattern starts with a dash, yet it is taken as the value of --own and not as an option. From
// "42-17" it picks the 17.
TEST_F(GrabProgram, OptionsMayFollowTheAddress) {
  const TChildResult result = Grab({server_.Url("/rich"), "--own", "-(\\d+)", "--json"});
  EXPECT_EQ(result.status, Searched) << result.err;
  EXPECT_EQ(json::parse(result.out)["own"], "17\r\n");
}

// A real windows-1251 page of the corpus, served with its set in the header
// (its own meta tag says UTF-8, which its bytes are not).
TEST(GrabCorpus, AWindows1251PageWithItsHeader) {
  const std::filesystem::path page_path = std::filesystem::path(MORVANE_CORPUS_DIR) /
                                          "maint-guide-ru/doc/maint-guide-ru/html/index.ru.html";
  // The corpus is not on every machine, so its absence skips the test and does not fail it.
  if (!std::filesystem::exists(page_path)) GTEST_SKIP() << "no corpus at " << MORVANE_CORPUS_DIR;
  // Read in binary and served byte for byte, since the test is about how these bytes are decoded.
  std::ifstream file(page_path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string page = bytes.str();
  TTestServer server([&](httplib::Server& routes, TGate&) {
    routes.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html; charset=windows-1251");
    });
  });
  const TChildResult result =
      Grab({"--json", "--own", "<title>(.*?)</title>", server.Url("/page")});
  ASSERT_EQ(result.status, Searched) << result.err;
  const json report = json::parse(result.out);
  // The lazy .*? stops at the first closing tag. The title reads properly only when the header's
  // set wins over the one in the meta tag.
  EXPECT_EQ(report["own"], "Руководство начинающего разработчика Debian\r\n");
  // A Russian letter is one byte in windows-1251 and two in UTF-8, so the converted source must be
  // longer than the file.
  EXPECT_EQ(report["source"].get<std::string>().size() > page.size(), true);
}

}  // namespace
}  // namespace morvane
