// TProxyProcess: the proxy as a child process, waited for by connecting to
// its port, a bounded number of times.
#include "tests/grabber/ProxyProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/grabber/TestServer.h"

namespace morvane::test {

namespace {

using namespace std::chrono_literals;

// A proxy starts in milliseconds; this is what a loaded machine may need.
constexpr int ConnectTries = 250;
constexpr auto ConnectPause = 20ms;

bool Listens(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return connected;
}

}  // namespace

TProxyProcess::TProxyProcess(TKind kind, std::string user, std::string password)
    : kind_(kind), user_(std::move(user)), password_(std::move(password)), port_(ClosedPort()) {
  std::vector<std::string> args;
  std::string program;
  if (kind_ == TKind::Http) {
    char name[] = "/tmp/morvane-tinyproxy-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("no file for tinyproxy's settings");
    close(fd);
    config_ = name;
    std::ofstream conf(config_);
    conf << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
         << "MaxClients 50\nLogLevel Critical\n";
    if (!user_.empty()) conf << "BasicAuth " << user_ << " " << password_ << "\n";
    program = "/usr/bin/tinyproxy";
    args = {"-d", "-c", config_};
  } else {
    program = "/usr/bin/microsocks";
    args = {"-i", "127.0.0.1", "-p", std::to_string(port_)};
    if (!user_.empty()) args.insert(args.end(), {"-u", user_, "-P", password_});
  }
  child_ = std::make_unique<TRunningChild>(program, args);
  for (int i = 0; i < ConnectTries; ++i) {
    if (Listens(port_)) return;
    std::this_thread::sleep_for(ConnectPause);
  }
  throw std::runtime_error(program + " did not start on port " + std::to_string(port_));
}

TProxyProcess::~TProxyProcess() {
  child_.reset();
  if (!config_.empty()) std::remove(config_.c_str());
}

std::string TProxyProcess::Url() const {
  return std::string(kind_ == TKind::Http ? "http" : "socks5h") + "://127.0.0.1:" +
         std::to_string(port_);
}

std::string TProxyProcess::UrlWithCredentials() const {
  return std::string(kind_ == TKind::Http ? "http" : "socks5h") + "://" + user_ + ":" + password_ +
         "@127.0.0.1:" + std::to_string(port_);
}

std::string TProxyProcess::Log() const { return child_->ErrSoFar(); }

}  // namespace morvane::test
