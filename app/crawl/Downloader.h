// Many downloads at once on libcurl's multi interface, spread over lanes
// (TransferLane.h): the thread that calls Step runs the first, and each
// other lane has a thread of its own, so that the work of the sockets is
// shared out; each lane has its share of the downloads at once and reuses
// its connections. What starts, and when, is decided for all lanes together
// under one lock, by the caller's thread or by a lane whose download just
// ended (so that the next one starts without waiting for the caller): there
// are never more downloads than the limits allow, in all or to one host,
// nor two starts to one host closer than the delay (a start is when its
// lane hands it to libcurl). Each download is held to the single page's
// bounds (see EasyTransfer.h); redirects are followed one hop at a time, so
// that the caller can refuse a target before it is requested. The callbacks
// are called on the thread that calls Step; pages that came wait for it, and
// with the running downloads they are never more than the downloads at once.
//
// The requests that pages in the browser make (RequestKind::Browser) share
// the limits, the delay and the site key with the run's own, go before the
// pages that wait (the page that asks is being rendered now) and past a
// Hold, and are told to a callback of their own as soon as they end, on
// whichever thread ends them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/fetch/Download.h"
#include "app/fetch/EasyTransfer.h"
#include "app/crawl/TransferLane.h"

namespace morvane {

// Downloads at once that a lane takes, when the lanes are not given.
inline constexpr long JobsPerLane = 4;

struct TDownloadLimits {
  long jobs = 8;      // downloads at once, in all lanes together
  long per_host = 2;  // downloads at once to one host, in all lanes together
  std::chrono::milliseconds delay{0};  // between two starts to one host
  // Lanes, at most one a download; 0 = one for every JobsPerLane downloads.
  long lanes = 0;
};

// What is asked for.
enum class RequestKind {
  Page,     // the run's bounds; a redirect target is put to the caller
  Robots,   // robots.txt: its first MostRobotsBytes kept, RobotsRedirects followed anywhere
  Sitemap,  // a sitemap: its first MostSitemapBytes kept, redirects followed anywhere
  Browser,  // a page's own request in the browser: the run's bounds, its parts, a redirect
            // its answer (see TEasyTransfer::SetRequest)
};

struct TDownloadRequest {
  std::uint64_t id = 0;  // the caller's, given back with the page
  std::string address;
  RequestKind kind = RequestKind::Page;
  // Browser only: what it carries, what its page may still take (null: no
  // bound but the settings'), and who is told how it ended, in place of the
  // downloader's finished callback: once, on any thread, never under the
  // downloader's lock.
  std::shared_ptr<const TRequestParts> parts = nullptr;
  std::shared_ptr<TTransferAllowance> allowance = nullptr;
  std::function<void(TFetchedPage page)> done = nullptr;
};

class TDownloader {
 public:
  // For a page's redirect: the reason to refuse its target, or nullopt to
  // follow it.
  using TRedirectCheck =
      std::function<std::optional<TReason>(std::uint64_t id, const std::string& target)>;
  // A finished download; a refused redirect is a failed page whose error is
  // the check's reason.
  using TFinished = std::function<void(std::uint64_t id, TFetchedPage page)>;

  TDownloader(TFetchSettings settings, TDownloadLimits limits, TRedirectCheck redirect_check,
              TFinished finished);
  // Running downloads are dropped.
  ~TDownloader();
  TDownloader(const TDownloader&) = delete;
  TDownloader& operator=(const TDownloader&) = delete;

  // From any thread: queued, started in turn as the limits allow (a
  // Browser request at once, when they allow it).
  void Add(TDownloadRequest request);
  // Starts what may start, waits at most wait for something to happen, and
  // calls finished for every download that ended.
  void Step(std::chrono::milliseconds wait);
  // From any thread: the Step that waits returns at once. Cheap when no
  // Step waits.
  void Wake();
  // While held, nothing new starts; running downloads go on.
  void Hold(bool hold);
  // Running downloads end as cancelled within about a second; queued ones
  // are given back (Browser ones are told they were cancelled), none is
  // started again.
  std::deque<TDownloadRequest> Cancel();

  // libcurl was set up: without it every request fails at once.
  bool Ready() const { return !lanes_.empty(); }
  // Downloads running, with the pages that came and wait for Step.
  std::size_t Running() const;
  std::size_t Queued() const;
  // Address bytes of the requests that wait to start.
  std::size_t QueuedBytes() const;
  // Of the requests that wait, those the limit to their hosts would let
  // start now (the delay aside), counted up to most: whether what waits
  // can keep every download at once busy.
  std::size_t Startable(std::size_t most) const;
  // Nothing runs, waits to start, or waits for Step to hand it over.
  bool Idle() const;
  // From any thread: body bytes that came so far, over every download.
  std::uint64_t Bytes() const { return bytes_.load(); }

 private:
  struct TActive;
  using TActives = std::map<void*, std::unique_ptr<TActive>>;  // by easy handle
  struct THost {
    std::deque<std::pair<std::uint64_t, TDownloadRequest>> waiting;  // by order of Add
    long running = 0;
    // With a delay: its last start is not yet confirmed by its lane, and
    // the next may not start before next_start.
    bool starting = false;
    std::chrono::steady_clock::time_point next_start{};
    std::size_t lane = 0;  // the lane it last ran on, whose connections it may reuse
  };
  // A lane and the downloads it runs.
  struct TLaneShare {
    std::unique_ptr<TTransferLane> lane;
    long most = 0;
    long running = 0;
  };
  // A page for Step to hand over.
  struct TCame {
    std::uint64_t id = 0;
    TFetchedPage page;
  };
  // A Browser request's end, for its own callback.
  struct TDone {
    std::function<void(TFetchedPage)> done;
    TFetchedPage page;
  };
  // A redirect for Step to put to the caller.
  struct TRedirect {
    CURL* handle = nullptr;
    CURLcode code = CURLE_OK;
    std::uint64_t id = 0;
    std::string target;
  };

  // Under mutex_, all of them.
  std::deque<TDownloadRequest> TakeWaiting();
  bool MayStartNext(const THost& host) const;
  void Ends(TDownloadRequest& request, TFetchedPage page);
  void StartWhatMay(std::optional<std::size_t> freed_lane = std::nullopt);
  std::size_t LaneFor(const THost& host, std::optional<std::size_t> freed_lane) const;
  void Start(const std::string& host, TDownloadRequest request, std::size_t lane);
  void Reported(std::size_t lane, std::vector<TTransferLane::TReport>& reports);
  void Began(CURL* handle, std::chrono::steady_clock::time_point at);
  void Ended(CURL* handle, CURLcode code);
  void Refused(CURL* handle);
  void Came(TActives::iterator found, TFetchedPage page);
  std::chrono::milliseconds UntilNextStart(std::chrono::milliseconds wait) const;
  // Without mutex_: tells the Browser requests that ended (taken from done_).
  static void Tell(std::vector<TDone>& done);
  // On the caller's thread.
  void HandOver();
  void FollowOrEnd(const TRedirect& redirect, std::optional<TReason> refusal);

  const TFetchSettings settings_;
  const TFetchSettings robots_settings_;
  const TFetchSettings sitemap_settings_;
  const TDownloadLimits limits_;
  const TRedirectCheck redirect_check_;
  const TFinished finished_;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint64_t> bytes_{0};
  mutable std::mutex mutex_;  // everything below but the lanes themselves
  bool held_ = false;
  using THosts = std::map<std::string, THost>;
  THosts hosts_;  // by host name, "" for an address without one
  // The hosts with requests waiting: the only ones a start looks at, so
  // that the hosts a long batch is done with cost it nothing.
  std::vector<THosts::iterator> waiting_hosts_;
  TActives active_;
  std::vector<std::unique_ptr<TEasyTransfer>> spare_;  // page handles for the next pages
  std::size_t queued_ = 0;
  std::size_t urgent_queued_ = 0;  // of them, Browser requests
  std::size_t queued_bytes_ = 0;
  std::uint64_t added_ = 0;
  std::vector<TCame> came_;
  std::vector<TDone> done_;
  std::vector<TRedirect> redirects_;
  // Last: the lanes' threads use everything above, and go first.
  std::vector<TLaneShare> lanes_;
};

}  // namespace morvane
