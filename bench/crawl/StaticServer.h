// A plain HTTP/1.1 server on 127.0.0.1 for the crawl and memory benches:
// pages from memory (or made on demand, compressed as they come), keep-alive,
// one thread a connection, and a count of the pages each client (by
// User-Agent) was given.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace morvane::bench {

class TStaticServer {
 public:
  // A page made for a path: its body as it goes out, and the
  // Content-Encoding it is in ("" = none).
  struct TMadePage {
    std::string body;
    std::string encoding;
  };
  // The page for a path that pages does not hold, or nullopt for a 404; it
  // is called on the connections' threads.
  using TPageMaker = std::function<std::optional<TMadePage>(const std::string& path)>;

  // pages by path, each served as text/html; any other path is maker's, or
  // a 404
  explicit TStaticServer(std::map<std::string, std::string> pages, TPageMaker maker = nullptr);
  ~TStaticServer();
  TStaticServer(const TStaticServer&) = delete;
  TStaticServer& operator=(const TStaticServer&) = delete;

  int Port() const { return port_; }
  // The paths a client was given with status 200, and how many requests it
  // made; agent "" counts every client's (one runs at a time, between Resets).
  std::set<std::string> Served(const std::string& agent);
  std::size_t Requests(const std::string& agent);
  // Forgets what was served, between two clients' runs.
  void Reset();

 private:
  void Accept();
  void Serve(int socket);
  void Closed(int socket);

  std::map<std::string, std::string> pages_;
  TPageMaker maker_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, std::set<std::string>> served_;
  std::map<std::string, std::size_t> requests_;
  std::vector<std::thread> connections_;
  std::vector<int> sockets_;
  std::thread acceptor_;
};

}  // namespace morvane::bench
