// TCurlPageSource against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <random>

#include "Gzip.h"
#include "TestServer.h"
#include "app/fetch/Download.h"
#include "app/fetch/EasyTransfer.h"

namespace morvane {
namespace {

using test::QuickSettings;
using test::TGate;
using test::TTestServer;

// Bytes of every value, zero included, in an order that no pattern repeats.
std::string RandomBytes(std::size_t size, unsigned seed) {
  // The seed fixes the whole sequence, so a failing size gives the same page on every run.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

using test::Gzip;

// Sends text in pieces without a length, as a chunked answer.
void SendChunked(httplib::Response& response, std::string text) {
  // The provider runs after the route's handler has returned, so it owns its text. done() writes
  // the closing chunk, without which the client would see the body as cut off.
  response.set_chunked_content_provider(
      "text/html", [text = std::move(text)](std::size_t, httplib::DataSink& sink) {
        sink.write(text.data(), text.size());
        sink.done();
        return true;
      });
}

// Sends a few bytes, opens sent, then sends nothing until the test lets go.
// The type is one the server does not compress, so the bytes leave at once.
void SendThenStall(httplib::Response& response, TGate& sent, TGate& gate) {
  response.set_chunked_content_provider(
      "application/octet-stream",
      [&sent, &gate, once = false](std::size_t, httplib::DataSink& sink) mutable {
        // exchange gives false on the first call alone, so that call sends and the next one
        // blocks. The lambda must be mutable to keep once between calls.
        if (!std::exchange(once, true)) {
          const bool written = sink.write("<html>", 6);
          // Opened after the write, so whoever waits on sent knows that the answer has begun.
          sent.Open();
          return written;
        }
        gate.Wait(30);
        // Returning false without done() breaks the answer off instead of completing it.
        return false;
      });
}

// Every page size the read loop could get wrong.
class PageSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PageSizes, ComeBackByteForByte) {
  const std::string page = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()));
  // The handler refers to page, which is declared before server and so outlives it.
  TTestServer server([&](httplib::Server& routes, TGate&) {
    routes.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "application/octet-stream");
    });
  });
  const TFetchedPage fetched = TCurlPageSource(QuickSettings()).Fetch(server.Url("/page"));
  ASSERT_TRUE(fetched.ok) << fetched.error;
  EXPECT_EQ(fetched.body.size(), page.size());
  // Compared as a bool, so that a failure does not print megabytes of random bytes.
  EXPECT_TRUE(fetched.body == page);
  EXPECT_EQ(fetched.content_type, "application/octet-stream");
  // The server states a length for set_content. For the empty page that is a known 0, not an
  // absent value.
  EXPECT_EQ(fetched.expected_bytes, page.size());
  EXPECT_EQ(fetched.final_address, server.Url("/page"));
  EXPECT_FALSE(fetched.partial);
}

// No bytes, one byte, one to each side of 1024 and 1024 itself, an exact multiple of it, and 5 <<
// 20 = 5242880 bytes for a body that arrives in many pieces.
INSTANTIATE_TEST_SUITE_P(Download, PageSizes,
                         ::testing::Values(0, 1, 1023, 1024, 1025, 3 * 1024, 5 << 20));

// One server with every route the remaining download tests need.
class Download : public ::testing::Test {
 protected:
  // The expected messages further down spell this out as "1000 bytes", so they have to change with
  // it.
  static constexpr std::size_t SmallBound = 1000;

  Download() : server_([this](httplib::Server& routes, TGate& gate) { Routes(routes, gate); }) {}

  // Each call makes a new source, so neither a cancel nor a setting carries over from one fetch to
  // the next.
  TFetchedPage Fetch(std::string_view path, TFetchSettings settings = QuickSettings()) {
    return TCurlPageSource(std::move(settings)).Fetch(server_.Url(path));
  }

  void Routes(httplib::Server& routes, TGate& gate) {
    routes.Get("/zero", [](const httplib::Request&, httplib::Response& response) {
      // The length is given because a plain literal would end at the zero byte: 6 + 1 + 5 = 12.
      response.set_content(std::string("before\0after", 12), "text/html");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("<h1>Not here</h1>", "text/html; charset=koi8-r");
    });
    // /hop/N redirects to /hop/N-1, and /hop/0 answers "arrived", so N is the number of redirects
    // a fetch has to follow.
    test::AddRedirectChain(routes);
    routes.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("file:///etc/hostname");
    });
    routes.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& response) {
      // The port is asked for when a request comes in, by which time server_ is fully built.
      response.set_redirect("ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/");
    });
    routes.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Encoding", "gzip");
      response.set_content(Gzip(Compressible()), "text/html");
    });
    routes.Get("/gzip-bomb", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Encoding", "gzip");
      // 50 * 1000 = 50000 equal bytes pack into far fewer than 1000, so the answer is within
      // SmallBound as sent and passes it only while being decoded.
      response.set_content(Gzip(std::string(50 * SmallBound, 'x')), "text/html");
    });
    routes.Get("/stall", [this, &gate](const httplib::Request&, httplib::Response& response) {
      SendThenStall(response, stall_sent_, gate);
    });
    routes.Get("/silent", [&gate](const httplib::Request&, httplib::Response& response) {
      // Blocks before any part of the answer is set, so the client gets neither headers nor body,
      // unlike /stall, which sends both and then stops.
      gate.Wait(30);
      response.set_content("too late", "text/plain");
    });
    routes.Get("/sized/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "text/plain");
    });
    routes.Get("/chunked/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
      SendChunked(response, std::string(std::stoul(request.matches[1]), 'x'));
    });
    routes.Get("/agent", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.get_header_value("User-Agent"), "text/plain");
    });
  }

  static std::string Compressible() {
    std::string text;
    // The numbers make the lines differ, so a piece lost or repeated in decoding changes the text.
    for (int i = 0; i < 2000; ++i) text += "<p>line " + std::to_string(i) + "</p>\n";
    return text;
  }

  // Members are destroyed in reverse order, so stall_sent_ has to stay above server_: the /stall
  // handler refers to it.
  TGate stall_sent_;
  TTestServer server_;
};

TEST_F(Download, KeepsZeroBytes) {
  const TFetchedPage fetched = Fetch("/zero");
  ASSERT_TRUE(fetched.ok) << fetched.error;
  EXPECT_EQ(fetched.body, std::string("before\0after", 12));
}

TEST_F(Download, AnErrorStatusStillGivesItsPage) {
  const TFetchedPage fetched = Fetch("/missing");
  // ok means that a page arrived, whatever its status. The caller has to look at status to tell a
  // 404 from a 200.
  ASSERT_TRUE(fetched.ok) << fetched.error;
  EXPECT_EQ(fetched.status, 404);
  EXPECT_FALSE(fetched.partial);
  EXPECT_EQ(fetched.body, "<h1>Not here</h1>");
  EXPECT_EQ(fetched.content_type, "text/html; charset=koi8-r");
}

TEST_F(Download, FollowsRedirectsUpToTheBound) {
  // Ten redirects are the most that pass: /hop/10 needs exactly ten, /hop/11 one more.
  const TFetchedPage ten = Fetch("/hop/10");
  ASSERT_TRUE(ten.ok) << ten.error;
  EXPECT_EQ(ten.body, "arrived");
  EXPECT_EQ(ten.status, 200);
  EXPECT_EQ(ten.final_address, server_.Url("/hop/0"));

  const TFetchedPage eleven = Fetch("/hop/11");
  EXPECT_FALSE(eleven.ok);
  EXPECT_EQ(eleven.error, "The address redirects more than 10 times");

  TFetchSettings fewer = QuickSettings();
  fewer.max_redirects = 2;
  EXPECT_TRUE(Fetch("/hop/2", fewer).ok);
  EXPECT_FALSE(Fetch("/hop/3", fewer).ok);

  TFetchSettings unbounded = QuickSettings();
  unbounded.max_redirects = -1;  // libcurl's "no end" is not let through
  // A negative bound must refuse even one redirect, rather than mean no limit.
  EXPECT_FALSE(Fetch("/hop/1", unbounded).ok);
  // A larger setting does not raise the limit: with 1000 asked for, the eleventh redirect is still
  // refused.
  unbounded.max_redirects = 1000;
  EXPECT_FALSE(Fetch("/hop/11", unbounded).ok);
}

TEST_F(Download, RefusesRedirectsOffTheWeb) {
  for (std::string_view path : {"/to-file", "/to-ftp"}) {
    const TFetchedPage fetched = Fetch(path);
    EXPECT_FALSE(fetched.ok) << path;
    EXPECT_TRUE(fetched.body.empty()) << path;
    // Leaving out the first letter matches both "Protocol" and "protocol" in libcurl's message.
    EXPECT_NE(fetched.error.find("rotocol"), std::string::npos) << path << ": " << fetched.error;
  }
}

struct TFailureCase {
  std::string path;
  TReasonCode code;
  // Set for a case that still yields a page. The other cases must yield none.
  bool partial = false;
};

// Every way a download ends short says its kind, where it is known.
TEST_F(Download, EachFailureSaysItsKind) {
  TFetchSettings bounded = QuickSettings();
  // Shared by all the cases. It matters to the last two, which go past 1000 bytes, one by a single
  // byte and one only when decoded.
  bounded.max_page_bytes = SmallBound;
  const TFailureCase cases[] = {
      {"/hop/11", TReasonCode::Redirects},
      {"/to-file", TReasonCode::Redirects},
      {"/silent", TReasonCode::Timeout},
      {"/stall", TReasonCode::CutOff, true},
      {"/sized/" + std::to_string(SmallBound + 1), TReasonCode::TooLarge},
      {"/gzip-bomb", TReasonCode::TooLarge},
  };
  for (const TFailureCase& c : cases) {
    const TFetchedPage page = Fetch(c.path, bounded);
    // In this table a page is ok exactly when it is partial: /stall keeps what had arrived, and
    // the rest fail outright. A case that ends in a whole page would not fit this check.
    EXPECT_EQ(page.ok, c.partial) << c.path;
    EXPECT_EQ(page.partial, c.partial) << c.path;
    EXPECT_EQ(page.reason_code, c.code) << c.path << ": " << ReasonWord(page.reason_code);
    // The time is set for failures too, not just for pages that arrived.
    EXPECT_TRUE(page.fetched_at) << c.path;
  }
}

TEST_F(Download, TellsWhenAndByWhichWay) {
  // Taken before the fetch, so that fetched_at must lie between this and the clock read after it.
  const TWallClock::time_point before = TWallClock::now();
  const TFetchedPage page = Fetch("/hop/3");
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.redirects, 3);
  ASSERT_TRUE(page.fetched_at);
  EXPECT_GE(*page.fetched_at, before);
  EXPECT_LE(*page.fetched_at, TWallClock::now());
  EXPECT_GE(page.elapsed.count(), 0);
  EXPECT_EQ(Fetch("/zero").redirects, 0);
}

TEST_F(Download, DecodesCompressedAnswers) {
  const TFetchedPage fetched = Fetch("/gzip");
  ASSERT_TRUE(fetched.ok) << fetched.error;
  // The body is the decoded text, so callers never see the gzip bytes.
  EXPECT_EQ(fetched.body, Compressible());
}

TEST_F(Download, GivesUpOnAStalledServer) {
  // With no byte received there is nothing to keep, so the stall is a failure. The same stall
  // after six bytes of /stall gives an ok page marked partial, with the message in partial_cause
  // instead of error.
  const TFetchedPage silent = Fetch("/silent");
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.error, "No data arrived for 1 seconds");
  // What came before the stall is the page, in part.
  const TFetchedPage stalled = Fetch("/stall");
  ASSERT_TRUE(stalled.ok) << stalled.error;
  EXPECT_TRUE(stalled.partial);
  EXPECT_EQ(stalled.body, "<html>");
  EXPECT_EQ(stalled.partial_cause, "No data arrived for 1 seconds");
  // The status line came before the stall, so it is known even for a partial page.
  EXPECT_EQ(stalled.status, 200);
}

TEST_F(Download, TellsNoLengthForAChunkedOrCompressedBody) {
  // A chunked answer carries no Content-Length, and the missing value says so. Reporting 0 would
  // claim an empty page.
  EXPECT_EQ(Fetch("/chunked/300").expected_bytes, std::nullopt);
  // The length of a compressed answer is not that of the body it gives.
  const TFetchedPage compressed = Fetch("/gzip");
  ASSERT_TRUE(compressed.ok) << compressed.error;
  EXPECT_EQ(compressed.expected_bytes, std::nullopt);
}

TEST_F(Download, RefusesAPageOverTheBound) {
  TFetchSettings bounded = QuickSettings();
  bounded.max_page_bytes = SmallBound;
  const std::string at_bound = "/sized/" + std::to_string(SmallBound);
  // The bound is inclusive: 1000 bytes pass and 1001 do not, with or without a stated length.
  EXPECT_TRUE(Fetch(at_bound, bounded).ok);
  EXPECT_TRUE(Fetch("/chunked/" + std::to_string(SmallBound), bounded).ok);
  // with a length, without one, and past it only once decoded
  for (std::string path :
       {"/sized/" + std::to_string(SmallBound + 1), "/chunked/" + std::to_string(SmallBound + 1),
        "/chunked/" + std::to_string(100 * SmallBound), std::string("/gzip-bomb")}) {
    const TFetchedPage fetched = Fetch(path, bounded);
    EXPECT_FALSE(fetched.ok) << path;
    // The bytes read before the bound was passed are dropped, so no caller can take them for the
    // whole page. OverBound::KeepPart, tested below, is the way to keep them.
    EXPECT_TRUE(fetched.body.empty()) << path;
    EXPECT_EQ(fetched.error, "The page is larger than 1000 bytes") << path;
  }
}

TEST_F(Download, SendsTheAgentName) {
  const TFetchedPage own = Fetch("/agent");
  ASSERT_TRUE(own.ok) << own.error;
  // The two literals are joined at compile time, so MORVANE_VERSION must itself be a string
  // literal.
  EXPECT_EQ(own.body, "Morvane2/" MORVANE_VERSION);

  TFetchSettings named = QuickSettings();
  named.agent = "tester";
  EXPECT_EQ(Fetch("/agent", named).body, "tester");
  named.agent = "";  // none at all
  // The server's get_header_value gives an empty string for a header that is absent, so this holds
  // when no User-Agent is sent.
  EXPECT_EQ(Fetch("/agent", named).body, "");
}

TEST_F(Download, ReportsProgress) {
  TCurlPageSource source(QuickSettings());
  std::vector<std::uint64_t> seen;
  source.SetProgress([&](std::uint64_t bytes) { seen.push_back(bytes); });
  const TFetchedPage fetched = source.Fetch(server_.Url("/sized/100000"));
  ASSERT_TRUE(fetched.ok) << fetched.error;
  ASSERT_FALSE(seen.empty());
  // The callback gets running totals, not the size of each piece. Repeated values are allowed, and
  // the last must be the full 100000.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100000u);
}

TEST_F(Download, CancelsFromAnotherThread) {
  TFetchSettings patient = QuickSettings();
  patient.stall_timeout_seconds = 0;  // only the cancel can end it
  TCurlPageSource source(patient);
  auto fetched =
      std::async(std::launch::async, [&] { return source.Fetch(server_.Url("/stall")); });
  // Without this wait the cancel could come before the request was made, and the test would not
  // show that a transfer under way is stopped.
  stall_sent_.Wait(30);
  source.Cancel();
  const TFetchedPage page = fetched.get();
  // Unlike a stall, a cancel leaves no partial page, even though the server had already sent the
  // first bytes.
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.error, "The download was cancelled");
  EXPECT_EQ(page.reason_code, TReasonCode::Cancelled);
  // a cancelled source stays cancelled: the window that asked is closing
  EXPECT_EQ(source.Fetch(server_.Url("/sized/1")).error, "The download was cancelled");
}

TEST_F(Download, TakesTheProxyFromTheEnvironment) {
  // The server stands in for a proxy: it answers whatever it is asked for.
  TTestServer proxy([](httplib::Server& routes, TGate&) {
    routes.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("proxied " + request.target, "text/plain");
    });
  });
  const std::string proxy_address = proxy.Url("");
  // The environment belongs to the whole process, so the variable is set just around this one
  // fetch.
  setenv("http_proxy", proxy_address.c_str(), 1);
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  const TFetchedPage fetched = TCurlPageSource(QuickSettings()).Fetch("http://example.invalid/x");
  // Unset before the assertions, since a failing ASSERT returns at once and would leave later
  // tests using the proxy.
  unsetenv("http_proxy");
  ASSERT_TRUE(fetched.ok) << fetched.error;
  // A client asks a proxy for the full address rather than the path alone, and request.target
  // shows it.
  EXPECT_EQ(fetched.body, "proxied http://example.invalid/x");
}

// The transfer that its caller steps through the redirects of, as the
// crawl's downloader does to check each target before it is requested.
TEST_F(Download, StepsThroughRedirectsOneHopAtATime) {
  // Stays false, so neither transfer in this test can end by a cancel.
  const std::atomic<bool> cancelled{false};
  TFetchSettings settings = QuickSettings();
  settings.max_redirects = 3;
  TEasyTransfer transfer(settings, cancelled, RedirectMode::Stop);
  ASSERT_TRUE(transfer.Begin(server_.Url("/hop/3")));
  std::vector<std::string> targets;
  CURLcode code = curl_easy_perform(transfer.Handle());
  // Each perform stops at a redirect instead of following it. RedirectTarget then names the next
  // address, or is empty when the answer is no redirect, and FollowRedirect readies the handle for
  // the next perform. A caller can examine the target between those two calls.
  for (std::string target = transfer.RedirectTarget(code); !target.empty();
       target = transfer.RedirectTarget(code)) {
    targets.push_back(target);
    ASSERT_TRUE(transfer.FollowRedirect()) << target;
    code = curl_easy_perform(transfer.Handle());
  }
  EXPECT_EQ(targets, (std::vector<std::string>{server_.Url("/hop/2"), server_.Url("/hop/1"),
                                                server_.Url("/hop/0")}));
  // Finish takes the code of the last perform, which belongs to /hop/0.
  const TFetchedPage page = transfer.Finish(code);
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.body, "arrived");
  EXPECT_EQ(page.final_address, server_.Url("/hop/0"));
  EXPECT_EQ(transfer.Hops(), 3);

  // One hop more than the bound is refused before it is requested.
  ASSERT_TRUE(transfer.Begin(server_.Url("/hop/4")));
  code = curl_easy_perform(transfer.Handle());
  // From /hop/4 the loop follows to /hop/3, /hop/2 and /hop/1, which makes three hops. The target
  // /hop/0 is still reported, but FollowRedirect refuses it, so it is not requested and Finish
  // gives the error.
  while (!transfer.RedirectTarget(code).empty() && transfer.FollowRedirect())
    code = curl_easy_perform(transfer.Handle());
  EXPECT_EQ(transfer.Finish(code).error, "The address redirects more than 3 times");
}

TEST_F(Download, KeepsTheHeadOfAnAnswerPastTheBoundWhereAsked) {
  const std::atomic<bool> cancelled{false};
  TFetchSettings settings = QuickSettings();
  settings.max_page_bytes = SmallBound;
  for (std::string path : {"/sized/5000", "/chunked/5000"}) {
    // One path states its length of 5000 at the start and the other does not, so the cut must work
    // both when the excess is known beforehand and when it shows only as the data arrives.
    TEasyTransfer transfer(settings, cancelled, RedirectMode::Stop, OverBound::KeepPart);
    ASSERT_TRUE(transfer.Begin(server_.Url(path)));
    const TFetchedPage page = transfer.Finish(curl_easy_perform(transfer.Handle()));
    ASSERT_TRUE(page.ok) << path << ": " << page.error;
    EXPECT_TRUE(page.partial) << path;
    // Exactly 1000 bytes: a piece that crosses the bound is trimmed, neither kept whole nor
    // dropped whole.
    EXPECT_EQ(page.body, std::string(SmallBound, 'x')) << path;
    EXPECT_EQ(page.partial_cause, "Only the first 1000 bytes were read") << path;
  }
}

TEST(StatusText, NamesTheStatusWhereHttpDoes) {
  // 299 and 999 have no standard name and 0 is no HTTP status, so they give the number alone, with
  // no trailing space.
  const std::pair<long, std::string_view> cases[] = {
      {100, "HTTP 100 Continue"},       {200, "HTTP 200 OK"},
      {404, "HTTP 404 Not Found"},      {429, "HTTP 429 Too Many Requests"},
      {503, "HTTP 503 Service Unavailable"}, {511, "HTTP 511 Network Authentication Required"},
      {299, "HTTP 299"},                {999, "HTTP 999"},
      {0, "HTTP 0"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(StatusText(status), text);
}

TEST(ReasonWord, TheWordsScriptsRead) {
  std::vector<std::string_view> words;
  for (TReasonCode code : AllReasonCodes) words.push_back(ReasonWord(code));
  // Pins both the spelling and the order of AllReasonCodes, so a new, renamed or moved code fails
  // here until the list is changed to match.
  EXPECT_EQ(words, (std::vector<std::string_view>{
                       "address", "dns", "connect", "timeout", "tls", "proxy", "redirects",
                       "too_large", "cut_off", "http_status", "robots", "scope", "cancelled",
                       "memory", "render", "other"}));
  EXPECT_EQ(ReasonWord(TReasonCode::Render), "render");
}

struct TUnopenableCase {
  std::string what;
  std::string address;
  TReasonCode code;
};

TEST(DownloadFailures, AddressesThatCannotBeOpened) {
  const TUnopenableCase cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/",
       TReasonCode::Connect},
      {"unknown host", "http://nowhere.invalid/", TReasonCode::Dns},
      {"unknown scheme", "UPD://x.y", TReasonCode::Address},
      {"no host", "http://", TReasonCode::Address},
      {"local file", "file:///etc/hostname", TReasonCode::Address},
      {"empty", "", TReasonCode::Address},
  };
  for (const TUnopenableCase& c : cases) {
    const TFetchedPage fetched = TCurlPageSource(QuickSettings()).Fetch(c.address);
    EXPECT_FALSE(fetched.ok) << c.what;
    EXPECT_TRUE(fetched.body.empty()) << c.what;
    EXPECT_FALSE(fetched.error.empty()) << c.what;
    EXPECT_EQ(fetched.reason_code, c.code) << c.what << ": " << ReasonWord(fetched.reason_code);
    // Addresses refused before any connection, the empty one included, must still carry a libcurl
    // code.
    EXPECT_NE(fetched.curl_code, 0) << c.what;
  }
}

TEST(DownloadFailures, FtpMayBeOpenedButFileMayNot) {
  // ftp gets as far as connecting; file is refused before anything is opened.
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  const TFetchedPage by_ftp = TCurlPageSource(QuickSettings()).Fetch(ftp);
  EXPECT_FALSE(by_ftp.ok);
  // The refused connection is the reason given, not the scheme. So ftp is allowed as a first
  // address, while a redirect to it, as from /to-ftp, is refused.
  EXPECT_EQ(by_ftp.error.find("rotocol"), std::string::npos) << by_ftp.error;

  const TFetchedPage by_file = TCurlPageSource(QuickSettings()).Fetch("file:///etc/hostname");
  EXPECT_NE(by_file.error.find("rotocol"), std::string::npos) << by_file.error;
}

}  // namespace
}  // namespace morvane
