// A small site on a real server on 127.0.0.1 for the run's tests: pages by
// path, every request logged in the order it came.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/grabber/TestServer.h"

namespace morvane::test {

class TTestSite {
 public:
  // A path's answer: the status and body, or a behaviour of its own.
  struct TAnswer {
    TAnswer(int status = 200, std::string body = "", std::string location = "")
        : status(status), body(std::move(body)), location(std::move(location)) {}
    int status;
    std::string body;
    std::string location;  // for a redirect
  };
  using TBehaviour = std::function<void(const httplib::Request&, httplib::Response&, TGate&)>;

  // pages by path ("/robots.txt" among them, or missing for a 404)
  explicit TTestSite(std::map<std::string, TAnswer> pages,
                     std::map<std::string, TBehaviour> behaviours = {});

  std::string Url(std::string_view path) const { return server_.Url(path); }
  int Port() const { return server_.Port(); }
  // Paths in the order they were asked for, queries included.
  std::vector<std::string> Requests();
  // How often one path was asked for.
  int Count(const std::string& path);
  // The headers of every request for one path (with its query), in order.
  std::vector<httplib::Headers> HeadersOf(const std::string& path);

 private:
  void Answer(const httplib::Request& request, httplib::Response& response, TGate& gate);

  std::map<std::string, TAnswer> pages_;
  std::map<std::string, TBehaviour> behaviours_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<httplib::Headers> headers_;  // of each request, beside it
  TTestServer server_;
};

}  // namespace morvane::test
