// A real HTTP server on 127.0.0.1 for the window's tests, on a thread of its
// own from construction to destruction.
//
// Pages are served from a table set at construction. The path StallPath
// sends StallFirstBytes bytes and then holds the answer open until
// ReleaseStall() or until the client goes away; which of the two ended it
// tells a test whether closing the window really stopped the download.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvane::test {

struct TPage {
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
  int status = 200;
  // When more than the body's size: the length the answer announces, and
  // the server closes after the body, so that the page comes only in part.
  std::size_t announced_bytes = 0;
  std::string location = "";  // a redirect's target, when not empty
};

enum class TStallEnd { NotStarted, Stalling, Released, ClientGone, GaveUp };

class TLocalServer {
 public:
  static constexpr std::string_view StallPath = "/stall";
  // Exactly 20 KiB, which the window shows as "20,0 КБ".
  static constexpr std::size_t StallFirstBytes = 20 * 1024;

  explicit TLocalServer(std::map<std::string, TPage> pages = {});
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  std::string Url(std::string_view path) const;
  void ReleaseStall();
  TStallEnd StallEnd() const { return stall_end_.load(); }

 private:
  bool Stall(httplib::DataSink& sink);

  httplib::Server server_;
  std::map<std::string, TPage> pages_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::atomic<TStallEnd> stall_end_{TStallEnd::NotStarted};
};

// The address of a server on 127.0.0.1 that has stopped: a dead server.
std::string DeadServerUrl();

}  // namespace morvane::test
