// A server on 127.0.0.1 that misbehaves on purpose: each connection runs a
// behaviour of the test's choosing, which may send any bytes at any pace for
// as long as the client listens. Plain sockets, so that nothing between the
// behaviour and the wire tidies up what it sends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvane::test {

// One accepted connection, as a behaviour sees it.
class THostileConnection {
 public:
  THostileConnection(int socket, const std::atomic<bool>& stopping, std::mutex& mutex,
                     std::condition_variable& woken)
      : socket_(socket), stopping_(stopping), mutex_(mutex), woken_(woken) {}

  // The request line and headers, up to the blank line ("" when the client
  // sent none); Path() is the path of the request line.
  const std::string& ReadRequest();
  std::string Path() const;
  // Whether the bytes went out: false once the client has gone or the server
  // is stopping, so that an endless behaviour knows when to end.
  bool Send(std::string_view bytes);
  // Waits, or returns false at once when the server is stopping.
  bool Pause(std::chrono::milliseconds time);

 private:
  int socket_;
  const std::atomic<bool>& stopping_;
  std::mutex& mutex_;
  std::condition_variable& woken_;
  std::string request_;
};

class THostileServer {
 public:
  using TBehaviour = std::function<void(THostileConnection&)>;
  explicit THostileServer(TBehaviour behaviour);
  // Stops accepting, ends every behaviour at its next Send or Pause, and
  // waits for them.
  ~THostileServer();
  THostileServer(const THostileServer&) = delete;
  THostileServer& operator=(const THostileServer&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view path) const;

 private:
  void AcceptLoop();

  TBehaviour behaviour_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
  std::vector<int> sockets_;  // open connections, under mutex_
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A complete, ordinary answer: status 200, the body, its length.
std::string PlainAnswer(std::string_view body);

}  // namespace morvane::test
