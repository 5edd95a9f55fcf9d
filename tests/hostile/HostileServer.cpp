// The misbehaving server: one thread accepts, one thread per connection runs
// the behaviour.
#include "tests/hostile/HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace morvane::test {

namespace {

// How often the acceptor looks whether the server is stopping.
constexpr int AcceptPollMs = 50;
// A request head larger than this is not read further.
constexpr std::size_t MostRequestBytes = 64 * 1024;

}  // namespace

const std::string& THostileConnection::ReadRequest() {
  char buffer[4096];
  while (request_.find("\r\n\r\n") == std::string::npos && request_.size() < MostRequestBytes &&
         !stopping_.load()) {
    const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request_.append(buffer, static_cast<std::size_t>(got));
  }
  return request_;
}

std::string THostileConnection::Path() const {
  const std::size_t start = request_.find(' ');
  if (start == std::string::npos) return "";
  const std::size_t end = request_.find(' ', start + 1);
  return request_.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool THostileConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_.load()) return false;
    const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool THostileConnection::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !woken_.wait_for(lock, time, [this] { return stopping_.load(); });
}

THostileServer::THostileServer(TBehaviour behaviour) : behaviour_(std::move(behaviour)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("the hostile server cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

THostileServer::~THostileServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    // A behaviour blocked in recv or send wakes up when its socket is shut.
    for (int s : sockets_) shutdown(s, SHUT_RDWR);
  }
  woken_.notify_all();
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  close(listener_);
}

std::string THostileServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void THostileServer::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, AcceptPollMs) <= 0) continue;
    const int s = accept(listener_, nullptr, nullptr);
    if (s < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_.load()) {
      close(s);
      break;
    }
    sockets_.push_back(s);
    connections_.emplace_back([this, s] {
      THostileConnection connection(s, stopping_, mutex_, woken_);
      behaviour_(connection);
      // Out of the list first, so that the destructor never shuts a number
      // that the system has handed out again.
      std::lock_guard done(mutex_);
      std::erase(sockets_, s);
      shutdown(s, SHUT_RDWR);
      close(s);
    });
  }
}

std::string PlainAnswer(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace morvane::test
