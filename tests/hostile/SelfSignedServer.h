// An HTTPS server on 127.0.0.1 whose certificate is made when the test runs
// and signed by nobody but itself, so that a careful client refuses it.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace morvane::test {

class TSelfSignedServer {
 public:
  // Serves body at every path, to a client that accepts the certificate.
  explicit TSelfSignedServer(std::string body);
  ~TSelfSignedServer();
  TSelfSignedServer(const TSelfSignedServer&) = delete;
  TSelfSignedServer& operator=(const TSelfSignedServer&) = delete;

  bool Listening() const { return port_ > 0; }
  std::string Url(std::string_view path) const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace morvane::test
