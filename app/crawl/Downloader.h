// Many downloads at once on libcurl's multi interface, on the thread that
// calls Step: connections are reused, and there are never more downloads
// than the limits allow, in all or to one host, nor two starts to one host
// closer than the delay. Each download is held to the single page's bounds
// (see EasyTransfer.h); redirects are followed here, one hop at a time, so
// that the caller can refuse a target before it is requested.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Download.h"

typedef void CURLM;

namespace morvane {

class TEasyTransfer;

struct TDownloadLimits {
  long jobs = 8;      // downloads at once: CURLMOPT_MAX_TOTAL_CONNECTIONS
  long per_host = 2;  // downloads at once to one host: CURLMOPT_MAX_HOST_CONNECTIONS
  std::chrono::milliseconds delay{0};  // between two starts to one host
};

// What is asked for.
enum class RequestKind {
  Page,    // the run's bounds; a redirect target is put to the caller
  Robots,  // robots.txt: its first MostRobotsBytes kept, RobotsRedirects followed anywhere
};

struct TDownloadRequest {
  std::uint64_t id = 0;  // the caller's, given back with the page
  std::string address;
  RequestKind kind = RequestKind::Page;
};

class TDownloader {
 public:
  // For a page's redirect: the reason to refuse its target, or nullopt to
  // follow it.
  using TRedirectCheck =
      std::function<std::optional<std::string>(std::uint64_t id, const std::string& target)>;
  // A finished download; a refused redirect is a failed page whose error is
  // the check's reason.
  using TFinished = std::function<void(std::uint64_t id, TFetchedPage page)>;
  // Body bytes that came, summed over every download.
  using TBytes = std::function<void(std::uint64_t bytes)>;

  TDownloader(TFetchSettings settings, TDownloadLimits limits, TRedirectCheck redirect_check,
              TFinished finished);
  ~TDownloader();
  TDownloader(const TDownloader&) = delete;
  TDownloader& operator=(const TDownloader&) = delete;

  void SetBytes(TBytes bytes) { bytes_ = std::move(bytes); }

  // Queued, started in turn as the limits allow.
  void Add(TDownloadRequest request);
  // Starts what may start, waits at most wait for something to happen, and
  // calls finished for every download that ended.
  void Step(std::chrono::milliseconds wait);
  // From any thread: the Step that waits returns at once. Cheap when no
  // Step waits.
  void Wake();
  // While held, nothing new starts; running downloads go on.
  void Hold(bool hold) { held_ = hold; }
  // Running downloads end as cancelled within about a second; queued ones
  // are given back, none is started again.
  std::deque<TDownloadRequest> Cancel();

  std::size_t Running() const { return active_.size(); }
  std::size_t Queued() const { return queued_; }
  bool Idle() const { return active_.empty() && queued_ == 0; }

 private:
  struct TActive;
  struct THost {
    std::deque<std::pair<std::uint64_t, TDownloadRequest>> waiting;  // by order of Add
    long running = 0;
    std::chrono::steady_clock::time_point next_start{};
  };

  void StartWhatMay();
  void Start(const std::string& host, TDownloadRequest request);
  void TakeFinished();
  void Finished(void* handle, int code);
  std::chrono::milliseconds UntilNextStart(std::chrono::milliseconds wait) const;

  const TFetchSettings settings_;
  const TFetchSettings robots_settings_;
  const TDownloadLimits limits_;
  const TRedirectCheck redirect_check_;
  const TFinished finished_;
  TBytes bytes_;
  std::atomic<bool> cancelled_{false};
  bool held_ = false;
  // A Step is in its wait; a Wake came since the last wait. Each side
  // writes its own flag before it reads the other's, so one of them sees.
  std::atomic<bool> waiting_{false};
  std::atomic<bool> woken_{false};
  CURLM* multi_ = nullptr;
  std::map<std::string, THost> hosts_;  // by host name, "" for an address without one
  std::map<void*, std::unique_ptr<TActive>> active_;  // by easy handle
  std::vector<std::unique_ptr<TEasyTransfer>> spare_;  // page handles for the next pages
  std::size_t queued_ = 0;
  std::uint64_t added_ = 0;
};

}  // namespace morvane
