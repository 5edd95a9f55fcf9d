// The download against servers that misbehave on purpose: every request must
// end with its reason or with the part that came, the same source must fetch
// a good page afterwards, and morvane2-grab must exit as the download ended.
// Run under the sanitizer build, the same tests show that nothing leaks on
// these paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fetch/Download.h"
#include "tests/grabber/ChildProcess.h"
#include "tests/hostile/HostileServer.h"
#include "tests/hostile/SelfSignedServer.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::THostileConnection;
using test::THostileServer;

// Small bounds, so that each hostile answer hits its bound at once.
constexpr std::uint64_t PageBound = 256 * 1024;
constexpr long StallSeconds = 1;
constexpr long TotalSeconds = 3;
// Longer than the stall bound: a drip this slow is a stalled server.
constexpr auto SlowDrip = 1500ms;
// Inside the stall bound but under the rate floor (64 bytes a second).
constexpr auto SteadyDrip = 100ms;
// Faster than the rate floor: only the total bound ends this drip.
constexpr auto FastDrip = 5ms;
constexpr std::size_t EndlessPiece = 64 * 1024;
// Past every sane header size; libcurl takes 100 KiB at most.
constexpr std::size_t HugeHeaderBytes = 1024 * 1024;
// morvane2-grab's exit status when the page cannot be opened.
constexpr int NotOpenedStatus = 4;
constexpr int PartialStatus = 5;
constexpr std::string_view PageNotFound = "Страница не найдена!";
constexpr std::string_view GoodPage = "<html><body>fine</body></html>";

TFetchSettings Bounded() {
  TFetchSettings settings;
  settings.connect_timeout_seconds = 5;
  settings.stall_timeout_seconds = StallSeconds;
  settings.max_page_bytes = PageBound;
  return settings;
}

// The same bounds as morvane2-grab's options.
std::vector<std::string> GrabBounds(const TFetchSettings& s) {
  return {"--connect-timeout", std::to_string(s.connect_timeout_seconds),
          "--stall-timeout",   std::to_string(s.stall_timeout_seconds),
          "--max-page-bytes",  std::to_string(s.max_page_bytes),
          "--max-time",        std::to_string(s.total_timeout_seconds)};
}

// Every behaviour answers /good with an ordinary page, and everything else
// in its own hostile way.
THostileServer::TBehaviour Serving(std::function<void(THostileConnection&)> hostile) {
  return [hostile](THostileConnection& c) {
    c.ReadRequest();
    if (c.Path() == "/good") {
      c.Send(test::PlainAnswer(GoodPage));
      return;
    }
    hostile(c);
  };
}

void Endless(THostileConnection& c, std::string_view head) {
  if (!c.Send(head)) return;
  const std::string piece(EndlessPiece, 'a');
  while (c.Send(piece)) {
  }
}

void EndlessChunks(THostileConnection& c) {
  if (!c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", EndlessPiece);
  const std::string chunk = size + std::string(EndlessPiece, 'b') + "\r\n";
  while (c.Send(chunk)) {
  }
}

// The head at once, then the body one byte at a time.
void DripBody(THostileConnection& c, std::string_view head, std::chrono::milliseconds every) {
  if (!c.Send(head)) return;
  while (c.Pause(every) && c.Send("x")) {
  }
}

// The head itself one byte at a time.
void DripHead(THostileConnection& c, std::string_view head, std::chrono::milliseconds every) {
  for (char byte : head) {
    if (!c.Send(std::string_view(&byte, 1)) || !c.Pause(every)) return;
  }
}

void EndlessHeaders(THostileConnection& c) {
  if (!c.Send("HTTP/1.1 200 OK\r\n")) return;
  while (c.Send("X-More: more\r\n")) {
  }
}

void BadlyCompressed(THostileConnection& c, std::string_view coding) {
  const std::string garbage = "this is not compressed at all, whatever the header says";
  c.Send("HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(coding) +
         "\r\nContent-Length: " + std::to_string(garbage.size()) + "\r\n\r\n" + garbage);
}

// How a hostile answer must end: refused with its reason, or searched as
// the part that came, with the cause of the early end.
enum class Ending { Refused, Partial };

struct THostileCase {
  const char* what;
  std::function<void(THostileConnection&)> behaviour;
  long total_seconds;             // 0: no bound on the whole download
  Ending ending;
  std::string_view reason;        // words the reason holds ("": any reason will do)
};

const std::string HugeHeader = "X-Huge: " + std::string(HugeHeaderBytes, 'h') + "\r\n";

// What the partial cases send before they end early.
constexpr std::string_view Started = "<html><body>started";

std::vector<THostileCase> Cases() {
  const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  const std::string long_head = ok_head + "Content-Length: 1000\r\n\r\n";
  return {
      {"endless body without a length", [=](auto& c) { Endless(c, ok_head + "Connection: close\r\n\r\n"); },
       0, Ending::Refused, "The page is larger than 262144 bytes"},
      {"endless chunked body", EndlessChunks, 0, Ending::Refused, "The page is larger than 262144 bytes"},
      {"a length far over the bound",
       [=](auto& c) { Endless(c, ok_head + "Content-Length: 1000000000000\r\n\r\n"); }, 0,
       Ending::Refused, "The page is larger than 262144 bytes"},
      {"a body dripping slower than the stall bound",
       [=](auto& c) { DripBody(c, ok_head + "\r\n", SlowDrip); }, 0, Ending::Refused,
       "No data arrived for 1 seconds"},
      {"headers dripping slower than the stall bound", [=](auto& c) { DripHead(c, ok_head, SlowDrip); }, 0,
       Ending::Refused, "No data arrived for 1 seconds"},
      {"a close before any byte of an announced body", [=](auto& c) { c.Send(long_head); }, 0,
       Ending::Refused, ""},
      {"a drip inside the stall bound, too slow to go on",
       [=](auto& c) { DripBody(c, ok_head + "\r\n" + std::string(Started), SteadyDrip); }, 0,
       Ending::Partial, "too slow"},
      {"a drip inside the stall bound, under a total bound",
       [=](auto& c) { DripBody(c, ok_head + "\r\n" + std::string(Started), FastDrip); }, TotalSeconds,
       Ending::Partial, "took longer than 3 seconds"},
      {"a close before the announced length", [=](auto& c) { c.Send(long_head + std::string(Started)); },
       0, Ending::Partial, "closed the connection"},
      {"a stall after some bytes",
       [=](auto& c) {
         if (c.Send(long_head + std::string(Started))) c.Pause(std::chrono::seconds(30));
       },
       0, Ending::Partial, "No data arrived for 1 seconds"},
      {"a redirect loop",
       [](auto& c) {
         // The server answers once a connection: saying so keeps libcurl from
         // reusing a connection that is closing, which would end in a retry.
         c.Send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       }, 0, Ending::Refused, "redirects"},
      {"a huge header", [=](auto& c) { c.Send(ok_head + HugeHeader + "\r\n" + "body"); }, 0,
       Ending::Refused, ""},
      {"endless headers", EndlessHeaders, 0, Ending::Refused, "headers"},
      {"invalid gzip data", [](auto& c) { BadlyCompressed(c, "gzip"); }, 0, Ending::Refused, "unencoding"},
      {"invalid deflate data", [](auto& c) { BadlyCompressed(c, "deflate"); }, 0, Ending::Refused,
       "unencoding"},
      {"no HTTP at all", [](auto& c) { c.Send("SSH-2.0-nothing like HTTP\r\n\r\n"); }, 0,
       Ending::Refused, "HTTP/0.9"},
  };
}

void ExpectRefused(const TFetchedPage& page, std::string_view reason, const char* what) {
  EXPECT_FALSE(page.ok) << what;
  EXPECT_FALSE(page.partial) << what;
  EXPECT_TRUE(page.body.empty()) << what;
  EXPECT_FALSE(page.error.empty()) << what;
  EXPECT_NE(page.error.find(reason), std::string::npos) << what << ": " << page.error;
}

// The part came whole up to where the server stopped, with the cause.
void ExpectPartial(const TFetchedPage& page, std::string_view cause, const char* what) {
  ASSERT_TRUE(page.ok) << what << ": " << page.error;
  EXPECT_TRUE(page.partial) << what;
  EXPECT_TRUE(page.body.starts_with(Started)) << what << ": " << page.body;
  EXPECT_NE(page.partial_cause.find(cause), std::string::npos) << what << ": " << page.partial_cause;
  EXPECT_EQ(page.status, 200) << what;
}

TEST(HostileDownload, EveryRequestEndsWithItsReason) {
  for (const THostileCase& c : Cases()) {
    THostileServer server(Serving(c.behaviour));
    TFetchSettings settings = Bounded();
    settings.total_timeout_seconds = c.total_seconds;
    TCurlPageSource source(settings);
    const TFetchedPage page = source.Fetch(server.Url("/page"));
    if (c.ending == Ending::Refused)
      ExpectRefused(page, c.reason, c.what);
    else
      ExpectPartial(page, c.reason, c.what);
    // The source is still good for the next request.
    const TFetchedPage good = source.Fetch(server.Url("/good"));
    EXPECT_TRUE(good.ok) << c.what << ": " << good.error;
    EXPECT_EQ(good.body, GoodPage) << c.what;
  }
}

// A refused page exits as one that cannot be opened; the part of a page
// that ended early is searched.
TEST(HostileDownload, GrabExitsAsTheDownloadEnded) {
  for (const THostileCase& c : Cases()) {
    THostileServer server(Serving(c.behaviour));
    TFetchSettings settings = Bounded();
    settings.total_timeout_seconds = c.total_seconds;
    std::vector<std::string> args = GrabBounds(settings);
    args.push_back(server.Url("/page"));
    const test::TChildResult result = test::RunChild(MORVANE_GRAB_PROGRAM, args);
    if (c.ending == Ending::Partial) {
      // The part is searched, and the exit status says that it is a part.
      EXPECT_EQ(result.status, PartialStatus) << c.what << ": " << result.err;
      EXPECT_NE(result.out.find(Started), std::string::npos) << c.what << ": " << result.out;
      EXPECT_NE(result.err.find("The page came only in part: "), std::string::npos)
          << c.what << ": " << result.err;
      continue;
    }
    EXPECT_EQ(result.status, NotOpenedStatus) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(PageNotFound), std::string::npos) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.what << ": " << result.err;
  }
}

TEST(HostileDownload, ASelfSignedCertificateIsRefusedWithItsReason) {
  test::TSelfSignedServer server(std::string{GoodPage});
  ASSERT_TRUE(server.Listening());
  TCurlPageSource source(Bounded());
  const TFetchedPage page = source.Fetch(server.Url("/"));
  ExpectRefused(page, "", "self-signed certificate");
  EXPECT_NE(page.error.find("certificate"), std::string::npos) << page.error;

  std::vector<std::string> args = GrabBounds(Bounded());
  args.push_back(server.Url("/"));
  const test::TChildResult result = test::RunChild(MORVANE_GRAB_PROGRAM, args);
  EXPECT_EQ(result.status, NotOpenedStatus) << result.err;
  EXPECT_NE(result.err.find("certificate"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace morvane
