// A real proxy on 127.0.0.1 for the request tests, started by the test and
// ended with it: tinyproxy for HTTP (CONNECT for https), microsocks for
// SOCKS5, on a port the system picks, with a user name and password when
// asked for.
#pragma once

#include <memory>
#include <string>

#include "tests/grabber/ChildProcess.h"

namespace morvane::test {

class TProxyProcess {
 public:
  enum class TKind { Http, Socks5 };

  // Returns once the proxy takes connections; throws when it never does.
  explicit TProxyProcess(TKind kind, std::string user = "", std::string password = "");
  ~TProxyProcess();
  TProxyProcess(const TProxyProcess&) = delete;
  TProxyProcess& operator=(const TProxyProcess&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" or "socks5h://127.0.0.1:PORT", without credentials.
  std::string Url() const;
  // The same with user:password@ before the host.
  std::string UrlWithCredentials() const;
  // What the proxy logged so far (microsocks names every connection).
  std::string Log() const;

 private:
  TKind kind_;
  std::string user_, password_;
  std::string config_;  // tinyproxy's, removed with the proxy
  int port_ = 0;
  std::unique_ptr<TRunningChild> child_;
};

}  // namespace morvane::test
