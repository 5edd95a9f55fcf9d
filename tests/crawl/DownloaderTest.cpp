// The multi-interface downloader against real servers on 127.0.0.1: its
// limits as the server sees them, over one lane or several, connection
// reuse, the per-host delay, redirects put to the caller, robots.txt's
// bound, failures and cancel.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "app/fetch/Cookies.h"
#include "app/crawl/Downloader.h"
#include "app/crawl/Robots.h"
#include "tests/grabber/TestServer.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::TGate;
using test::TTestServer;
using TClock = std::chrono::steady_clock;

// How many requests the server held at once, in all and by Host header,
// and over how many connections they came.
class TLoad {
 public:
  void Enter(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    const std::string host = request.get_header_value("Host");
    most_ = std::max(most_, ++now_);
    most_by_host_[host] = std::max(most_by_host_[host], ++now_by_host_[host]);
    connections_.insert(request.remote_port);
    ++total_;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    now_ = most_ = total_ = 0;
    now_by_host_.clear();
    most_by_host_.clear();
    connections_.clear();
  }
  void Leave(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    --now_;
    --now_by_host_[request.get_header_value("Host")];
  }
  int Most() {
    std::lock_guard lock(mutex_);
    return most_;
  }
  int MostByHost(const std::string& host) {
    std::lock_guard lock(mutex_);
    return most_by_host_[host];
  }
  std::size_t Connections() {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }
  int Total() {
    std::lock_guard lock(mutex_);
    return total_;
  }

 private:
  std::mutex mutex_;
  int now_ = 0, most_ = 0, total_ = 0;  // requests at once, at most, in all
  std::map<std::string, int> now_by_host_, most_by_host_;
  std::set<int> connections_;
};

class Downloader : public ::testing::Test {
 protected:
  Downloader()
      : server_([this](httplib::Server& routes, TGate& gate) { Routes(routes, gate); }) {}

  void Routes(httplib::Server& routes, TGate& gate) {
    routes.Get("/slow/(\\d+)", [this](const httplib::Request& request, httplib::Response& response) {
      load_.Enter(request);
      std::this_thread::sleep_for(150ms);
      load_.Leave(request);
      response.set_content("page " + std::string(request.matches[1]), "text/html");
    });
    routes.Get("/fast/(\\d+)", [this](const httplib::Request& request, httplib::Response& response) {
      load_.Enter(request);
      load_.Leave(request);
      response.set_content("page " + std::string(request.matches[1]), "text/html");
    });
    test::AddRedirectChain(routes);
    // What a request carried, told back; it sets a cookie.
    const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      load_.Enter(request);
      load_.Leave(request);
      response.set_header("Set-Cookie", "answered=1; Path=/");
      response.set_content(request.method + " " + request.body + " page=" +
                               request.get_header_value("X-Page") + " cookie=" +
                               request.get_header_value("Cookie") + " type=" +
                               request.get_header_value("Content-Type"),
                           "text/plain");
    };
    routes.Get("/echo", echo);
    routes.Post("/echo", echo);
    routes.Put("/echo", echo);
    routes.Get("/robots.txt", [](const httplib::Request&, httplib::Response& response) {
      std::string text = "User-agent: *\n";
      while (text.size() < 600 * 1024) text += "Disallow: /private/area\n";
      response.set_content(text, "application/octet-stream");
    });
    routes.Get("/moved-robots", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(Url("/robots.txt", "localhost"));
    });
    routes.Get("/stall", [&gate](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [&gate, once = false](std::size_t, httplib::DataSink& sink) mutable {
            if (!std::exchange(once, true)) return sink.write("<html>", 6);
            gate.Wait(30);
            return false;
          });
    });
  }

  std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(server_.Port()) + std::string(path);
  }

  // Runs the downloader until it is idle, within a bound.
  static void RunToEnd(TDownloader& downloader) {
    const TClock::time_point give_up = TClock::now() + 30s;
    while (!downloader.Idle() && TClock::now() < give_up) downloader.Step(100ms);
    EXPECT_TRUE(downloader.Idle());
  }

  TDownloader Make(TDownloadLimits limits, TDownloader::TRedirectCheck check = nullptr) {
    return TDownloader(test::QuickSettings(), limits, std::move(check),
                       [this](std::uint64_t id, TFetchedPage page) { pages_[id] = std::move(page); });
  }

  TLoad load_;
  std::map<std::uint64_t, TFetchedPage> pages_;
  TTestServer server_;
};

TEST_F(Downloader, HoldsToItsLimitsInAllAndByHost) {
  struct TCase {
    TDownloadLimits limits;
    int hosts;         // the requests alternate between this many
    int most;          // downloads at once, in all
    int most_by_host;  // and to one host
  };
  // With several lanes a host's count is shared: four lanes of two would
  // let a host have eight if each kept its own. One host spreads over the
  // lanes too.
  for (const TCase& c : {TCase{{3, 3, 0ms, 1}, 2, 3, 3}, TCase{{8, 2, 0ms, 1}, 2, 4, 2},
                         TCase{{8, 2, 0ms, 4}, 2, 4, 2}, TCase{{6, 3, 0ms, 3}, 2, 6, 3},
                         TCase{{4, 4, 0ms, 4}, 1, 4, 4}}) {
    SCOPED_TRACE(::testing::Message() << "jobs " << c.limits.jobs << ", per host " << c.limits.per_host
                                      << ", lanes " << c.limits.lanes);
    load_.Reset();
    pages_.clear();
    TDownloader downloader = Make(c.limits);
    for (std::uint64_t id = 0; id < 12; ++id)
      downloader.Add({id, Url("/slow/" + std::to_string(id), id % c.hosts ? "localhost" : "127.0.0.1")});
    RunToEnd(downloader);
    ASSERT_EQ(pages_.size(), 12u);
    for (const auto& [id, page] : pages_) {
      EXPECT_TRUE(page.ok) << id << ": " << page.error;
      EXPECT_EQ(page.body, "page " + std::to_string(id));
    }
    EXPECT_LE(load_.Most(), c.most);
    EXPECT_GT(load_.Most(), 1);  // and they did run side by side
    for (std::string host : {"127.0.0.1", "localhost"})
      EXPECT_LE(load_.MostByHost(host + ":" + std::to_string(server_.Port())), c.most_by_host);
  }
}

TEST_F(Downloader, ReusesConnections) {
  // One lane, or two, each keeping its own.
  for (const TDownloadLimits limits : {TDownloadLimits{1, 1, 0ms, 1}, TDownloadLimits{4, 4, 0ms, 2}}) {
    load_.Reset();
    pages_.clear();
    TDownloader downloader = Make(limits);
    for (std::uint64_t id = 0; id < 10; ++id) downloader.Add({id, Url("/fast/" + std::to_string(id))});
    RunToEnd(downloader);
    ASSERT_EQ(pages_.size(), 10u);
    EXPECT_LT(load_.Connections(), 10u) << limits.lanes << " lanes";
  }
}

TEST_F(Downloader, PagesThatCameWaitForTheCallerUpToTheJobs) {
  // The first download goes to the caller's lane, which moves only in Step,
  // and stalls there. The three lanes of their own go on while the caller
  // does not step, but a page that came counts as a download until Step
  // hands it over: the three running when Step returned end, and no more
  // start, so that running and waiting they are never more than the
  // downloads at once.
  TDownloader downloader = Make({4, 4, 0ms, 4});
  downloader.Add({0, Url("/stall")});
  for (std::uint64_t id = 1; id < 20; ++id) downloader.Add({id, Url("/fast/" + std::to_string(id))});
  downloader.Step(0ms);
  const std::size_t handed_over = pages_.size();
  const std::size_t started = 20 - downloader.Queued();
  const TClock::time_point give_up = TClock::now() + 30s;
  while (downloader.Running() < 4 && TClock::now() < give_up) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // time for more, were there room
  EXPECT_EQ(downloader.Running(), 4u);  // the stalled one and three pages
  EXPECT_EQ(downloader.Queued(), 20 - started);
  EXPECT_EQ(pages_.size(), handed_over);  // handed over only by Step
  RunToEnd(downloader);
  EXPECT_EQ(pages_.size(), 20u);
}

TEST_F(Downloader, SpacesTheStartsToOneHost) {
  // Lanes that each kept their own delay would start the three at once.
  for (long lanes : {1, 4}) {
    pages_.clear();
    TDownloader downloader = Make({4, 4, 300ms, lanes});
    const TClock::time_point started = TClock::now();
    for (std::uint64_t id = 0; id < 3; ++id) downloader.Add({id, Url("/fast/" + std::to_string(id))});
    RunToEnd(downloader);
    // The third cannot start before two delays have passed.
    EXPECT_GE(TClock::now() - started, 600ms) << lanes << " lanes";
    EXPECT_EQ(pages_.size(), 3u);
  }
}

TEST_F(Downloader, PutsEachRedirectTargetToTheCaller) {
  std::vector<std::string> targets;
  TDownloader downloader = Make({4, 2, 0ms}, [&](std::uint64_t id, const std::string& target) {
    targets.push_back(target);
    return id == 1 && target.ends_with("/hop/0")
               ? std::optional<TReason>({"out of scope", TReasonCode::Scope})
               : std::nullopt;
  });
  downloader.Add({0, Url("/hop/2")});
  RunToEnd(downloader);
  ASSERT_TRUE(pages_[0].ok) << pages_[0].error;
  EXPECT_EQ(pages_[0].body, "arrived");
  EXPECT_EQ(pages_[0].final_address, Url("/hop/0"));
  EXPECT_EQ(targets, (std::vector<std::string>{Url("/hop/1"), Url("/hop/0")}));

  downloader.Add({1, Url("/hop/1")});
  RunToEnd(downloader);
  EXPECT_FALSE(pages_[1].ok);
  EXPECT_EQ(pages_[1].error, "out of scope");
  EXPECT_EQ(pages_[1].reason_code, TReasonCode::Scope);
  EXPECT_EQ(pages_[1].status, 302);
  EXPECT_EQ(pages_[1].final_address, Url("/hop/1"));

  // The bound on redirects holds here as in a single download.
  downloader.Add({2, Url("/hop/11")});
  RunToEnd(downloader);
  EXPECT_EQ(pages_[2].error, "The address redirects more than 10 times");
  EXPECT_EQ(pages_[2].reason_code, TReasonCode::Redirects);
}

TEST_F(Downloader, EachLaneFollowsItsRedirects) {
  TDownloader downloader = Make({6, 6, 0ms, 3}, [](std::uint64_t, const std::string&) { return std::nullopt; });
  for (std::uint64_t id = 0; id < 6; ++id) downloader.Add({id, Url("/hop/3")});
  RunToEnd(downloader);
  ASSERT_EQ(pages_.size(), 6u);
  for (const auto& [id, page] : pages_) {
    ASSERT_TRUE(page.ok) << id << ": " << page.error;
    EXPECT_EQ(page.body, "arrived");
    EXPECT_EQ(page.final_address, Url("/hop/0"));
  }
}

TEST_F(Downloader, ReadsTheHeadOfALongRobotsTxtAndFollowsItsRedirects) {
  TDownloader downloader = Make({4, 2, 0ms}, [](std::uint64_t, const std::string&) {
    ADD_FAILURE() << "robots.txt redirects are not the caller's";
    return std::nullopt;
  });
  downloader.Add({0, Url("/robots.txt"), RequestKind::Robots});
  downloader.Add({1, Url("/moved-robots"), RequestKind::Robots});
  RunToEnd(downloader);
  for (std::uint64_t id : {0, 1}) {
    const TFetchedPage& page = pages_[id];
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_TRUE(page.partial);
    EXPECT_EQ(page.body.size(), MostRobotsBytes);
    EXPECT_FALSE(RulesFromAnswer(page).Allows("/private/area"));
    EXPECT_TRUE(RulesFromAnswer(page).Allows("/public"));
  }
  EXPECT_EQ(pages_[1].final_address, Url("/robots.txt", "localhost"));
}

TEST_F(Downloader, AFailureEndsOnlyItsOwnDownload) {
  TDownloader downloader = Make({4, 2, 0ms});
  downloader.Add({0, "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/"});
  downloader.Add({1, "no address at all"});
  downloader.Add({2, Url("/fast/2")});
  RunToEnd(downloader);
  EXPECT_FALSE(pages_[0].ok);
  EXPECT_FALSE(pages_[0].error.empty());
  EXPECT_FALSE(pages_[1].ok);
  EXPECT_FALSE(pages_[1].error.empty());
  EXPECT_TRUE(pages_[2].ok) << pages_[2].error;
}

// A page's request in the browser: its parts go out, its answer comes back
// with its headers to its own callback, a redirect is its answer, it goes
// before the pages that wait and past a Hold, and one whose page is done
// is never sent.
TEST_F(Downloader, BrowserRequestsCarryTheirPartsAndGoFirst) {
  TFetchSettings settings = test::QuickSettings();
  settings.cookies = std::make_shared<TCookieJar>();
  TDownloader downloader(settings, {1, 1, 0ms}, nullptr,
                         [this](std::uint64_t id, TFetchedPage page) { pages_[id] = std::move(page); });
  std::mutex mutex;
  std::vector<std::string> order;
  std::map<std::string, TFetchedPage> answers;
  const auto ask = [&](std::string name, std::string path, TRequestParts parts,
                       std::shared_ptr<TTransferAllowance> allowance = nullptr) {
    TDownloadRequest request{0, Url(path), RequestKind::Browser};
    request.parts = std::make_shared<const TRequestParts>(std::move(parts));
    request.allowance = std::move(allowance);
    request.done = [&, name](TFetchedPage page) {
      std::lock_guard lock(mutex);
      order.push_back(name);
      answers[name] = std::move(page);
    };
    downloader.Add(std::move(request));
  };
  const auto came = [&](std::size_t count) {
    const TClock::time_point give_up = TClock::now() + 30s;
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (order.size() >= count || TClock::now() > give_up) return;
      }
      downloader.Step(100ms);
    }
  };
  downloader.Add({1, Url("/slow/1")});
  downloader.Step(0ms);  // it runs
  downloader.Hold(true);
  downloader.Add({2, Url("/fast/2")});
  ask("post", "/echo", {"POST", {"X-Page: 1", "Content-Type: application/octet-stream"}, std::string("a\0b", 3), "tab=1"});
  ask("put", "/echo", {"PUT", {}, "", ""});
  ask("redirect", "/hop/1", {});
  const auto spent = std::make_shared<TTransferAllowance>(100);
  spent->End();
  ask("spent", "/fast/9", {}, spent);
  came(4);
  EXPECT_EQ(pages_.count(2), 0u) << "held";
  EXPECT_EQ(order, (std::vector<std::string>{"post", "put", "redirect", "spent"}));
  const TFetchedPage& post = answers["post"];
  ASSERT_TRUE(post.ok) << post.error;
  EXPECT_EQ(post.body, std::string("POST a") + '\0' + "b page=1 cookie=tab=1 type=application/octet-stream");
  EXPECT_NE(std::find(post.headers.begin(), post.headers.end(), "Set-Cookie: answered=1; Path=/"),
            post.headers.end());
  // The cookie the answer set went into the settings' jar: the next one sends it beside its own.
  EXPECT_EQ(answers["put"].body, "PUT  page= cookie=answered=1 type=");
  EXPECT_EQ(answers["redirect"].status, 302);
  EXPECT_EQ(answers["redirect"].final_address, Url("/hop/1"));
  EXPECT_EQ(answers["spent"].reason_code, TReasonCode::Cancelled);
  EXPECT_EQ(load_.Total(), 3);  // /slow/1 and the two to /echo
  downloader.Hold(false);
  RunToEnd(downloader);
  EXPECT_TRUE(pages_[2].ok);

  // What a page may bring together: past it, its requests fail.
  const auto allowance = std::make_shared<TTransferAllowance>(10);
  ask("first", "/fast/1", {}, allowance);  // "page 1"
  came(5);
  ask("second", "/fast/2", {}, allowance);
  came(6);
  EXPECT_TRUE(answers["first"].ok);
  EXPECT_FALSE(answers["second"].ok);
  EXPECT_EQ(answers["second"].reason_code, TReasonCode::TooLarge);
  EXPECT_EQ(answers["second"].error, "The page's requests together brought more than 10 bytes");
}

TEST_F(Downloader, CancelEndsTheRunningAndGivesBackTheQueued) {
  TFetchSettings patient = test::QuickSettings();
  patient.stall_timeout_seconds = 0;  // only the cancel ends it
  // One stalled download, or one on each of two lanes; then one queued.
  for (std::uint64_t stalled : {1, 2}) {
    pages_.clear();
    const long jobs = static_cast<long>(stalled);
    TDownloader downloader(patient, {jobs, jobs, 0ms, jobs}, nullptr,
                           [this](std::uint64_t id, TFetchedPage page) { pages_[id] = std::move(page); });
    for (std::uint64_t id = 0; id < stalled; ++id) downloader.Add({id, Url("/stall")});
    downloader.Add({stalled, Url("/fast/1")});
    const TClock::time_point give_up = TClock::now() + 30s;
    while (downloader.Bytes() < 6 * stalled && TClock::now() < give_up) downloader.Step(100ms);
    EXPECT_EQ(downloader.Bytes(), 6 * stalled);
    const std::deque<TDownloadRequest> queued = downloader.Cancel();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().id, stalled);
    RunToEnd(downloader);
    for (std::uint64_t id = 0; id < stalled; ++id) {
      EXPECT_FALSE(pages_[id].ok);
      EXPECT_EQ(pages_[id].error, "The download was cancelled");
    }
    EXPECT_EQ(pages_.count(stalled), 0u);
  }
}

}  // namespace
}  // namespace morvane
