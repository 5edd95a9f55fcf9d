// A real HTTP server on 127.0.0.1 for the grabber's tests: it listens on a
// free port from construction to destruction, on a thread of its own.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/fetch/Download.h"

namespace morvane::test {

// A latch that handlers wait on to stall, opened when the test is done with
// them so that the server can stop at once.
class TGate {
 public:
  void Open();
  // Waits until opened or for at most the given seconds.
  void Wait(int seconds);

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class TTestServer {
 public:
  using TRoutes = std::function<void(httplib::Server&, TGate&)>;
  // routes registers the handlers; they are fixed before the server listens.
  explicit TTestServer(const TRoutes& routes);
  // The same over TLS, with the server's own certificate.
  TTestServer(const TRoutes& routes, std::unique_ptr<httplib::SSLServer> tls);
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by path.
  std::string Url(std::string_view path) const;

 private:
  void Start(const TRoutes& routes);

  std::string scheme_;
  std::unique_ptr<httplib::Server> server_;
  TGate gate_;
  int port_ = -1;
  std::thread thread_;
};

// /hop/N: a chain of N redirects, each to /hop/N-1, then "arrived".
void AddRedirectChain(httplib::Server& routes);

// Download bounds for tests: short, so that the failures they provoke come
// quickly; the stall bound is one second.
TFetchSettings QuickSettings();

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();

}  // namespace morvane::test
