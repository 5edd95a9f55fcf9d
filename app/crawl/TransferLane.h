// One share of the crawl's downloads: a libcurl multi handle that runs the
// easy handles it is given side by side, reusing its connections, on the
// one thread that calls Perform and Wait (a thread of its own, or the
// downloader's caller). Handles are given from any thread; what becomes of
// each is told to the report callback, on the lane's thread, a batch at a
// time. The lane decides nothing: see Downloader.h for what starts when.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace morvane {

class TTransferLane {
 public:
  using TClock = std::chrono::steady_clock;

  struct TReport {
    enum class Kind {
      Began,    // libcurl took the handle (told only when asked for)
      Ended,    // the transfer ended with code; the handle is out of the lane
      Refused,  // libcurl would not take the handle; it is out of the lane
    };
    CURL* handle = nullptr;
    Kind kind = Kind::Ended;
    CURLcode code = CURLE_OK;
    TClock::time_point at;  // when it began
  };
  using TReports = std::function<void(std::vector<TReport>& reports)>;

  // At most most transfers at once, most_per_host of them to one host (as
  // the giver keeps to); begins are told when tell_begins.
  TTransferLane(long most, long most_per_host, bool tell_begins, TReports reports);
  // Stops the lane's thread, if it has one; handles still running are taken
  // out of the multi handle and given back to no one.
  ~TTransferLane();
  TTransferLane(const TTransferLane&) = delete;
  TTransferLane& operator=(const TTransferLane&) = delete;

  // False when libcurl gave no multi handle: the lane can run nothing.
  bool Ready() const { return multi_ != nullptr; }

  // From any thread: the handle starts at the lane's next Perform.
  void Give(CURL* handle);
  // From any thread: a Wait returns at once, or the next one does not wait.
  void Wake();

  // On the lane's thread: starts what was given, moves every transfer on as
  // far as it can without waiting, and reports.
  void Perform();
  // On the lane's thread: waits for a socket, a timer of libcurl's or a
  // Wake, at most wait.
  void Wait(std::chrono::milliseconds wait);

  // From now on a thread of its own performs and waits, until the lane goes.
  void RunOnOwnThread();

 private:
  void Loop();

  const bool tell_begins_;
  const TReports reports_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::vector<CURL*> given_;  // under mutex_
  bool stopping_ = false;     // under mutex_
  // A Wait is under way; a Wake came since the last one. Each side writes
  // its own flag before it reads the other's, so one of them sees.
  std::atomic<bool> waiting_{false};
  std::atomic<bool> woken_{false};
  std::set<CURL*> running_;  // the lane's thread's alone
  std::thread thread_;
};

}  // namespace morvane
