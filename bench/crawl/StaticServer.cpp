// The bench's server: read a request head, answer it, again until the
// client closes.
#include "bench/crawl/StaticServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace morvane::bench {

namespace {

// Serves fixed or made-on-demand pages over HTTP on the loopback address and records, by
// User-Agent, which paths were found and how many requests came. One thread accepts connections
// and starts another for each, which answers requests in turn until the client closes or a send
// fails. The mutex guards the socket list and both records, which the bench's thread reads and
// resets; the stored pages are read without it, since they are set before the threads start.
std::string Decoded(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      out += static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::string Header(std::string_view head, std::string_view name) {
  // Starting at the first line break skips the request line. The name must be followed directly by
  // its colon, so "User" does not match "User-Agent: x".
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return std::string(line.substr(line.find_first_not_of(' ', name.size() + 1)));
  }
  return "";
}

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the client into an error here; otherwise SIGPIPE could end the whole bench.
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

TStaticServer::TStaticServer(std::map<std::string, std::string> pages, TPageMaker maker)
    : pages_(std::move(pages)), maker_(std::move(maker)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at zero, so the system picks a free one and getsockname reads back which. The
  // accepting thread starts only after all this has succeeded.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the bench server cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

TStaticServer::~TStaticServer() {
  stopping_.store(true);
  {
    // The shutdown wakes threads blocked in recv. The lock must be released before the joins,
    // because each connection thread takes it in Closed.
    std::lock_guard lock(mutex_);
    for (int s : sockets_) shutdown(s, SHUT_RDWR);
  }
  // Joined before the connections, since this thread is the one that adds to connections_.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
}

std::set<std::string> TStaticServer::Served(const std::string& agent) {
  std::lock_guard lock(mutex_);
  // An empty agent means the union over all agents: a path fetched by two of them counts once
  // here, but twice in Requests.
  if (!agent.empty()) return served_[agent];
  std::set<std::string> every;
  for (const auto& [name, paths] : served_) every.insert(paths.begin(), paths.end());
  return every;
}

std::size_t TStaticServer::Requests(const std::string& agent) {
  std::lock_guard lock(mutex_);
  if (!agent.empty()) return requests_[agent];
  std::size_t every = 0;
  for (const auto& [name, count] : requests_) every += count;
  return every;
}

void TStaticServer::Accept() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ even when no client connects.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int s = accept(listener_, nullptr, nullptr);
    if (s < 0) continue;
    const int yes = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    // Listed before its thread starts, under the same lock, so that Closed finds the socket to
    // remove.
    sockets_.push_back(s);
    connections_.emplace_back([this, s] { Serve(s); });
  }
}

void TStaticServer::Serve(int socket) {
  std::string buffer;
  char chunk[16384];
  for (;;) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
      if (got <= 0) {
        Closed(socket);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string head = buffer.substr(0, end + 2);
    // Bytes after the blank line stay in the buffer as the start of the next request; request
    // bodies are not expected.
    buffer.erase(0, end + 4);
    const std::size_t path_start = head.find(' ') + 1;
    const std::string target = head.substr(path_start, head.find(' ', path_start) - path_start);
    // The query is cut before decoding: "/a%20b?x=1" becomes "/a b", while an encoded "%3F" stays
    // part of the path.
    const std::string path = Decoded(target.substr(0, target.find('?')));
    const std::string agent = Header(head, "User-Agent");
    // A stored page goes out without a copy; a made one is this request's.
    std::optional<TMadePage> made;
    std::string_view body, encoding;
    bool found = true;
    if (const auto page = pages_.find(path); page != pages_.end()) {
      body = page->second;
    } else if (maker_ && (made = maker_(path))) {
      body = made->body;
      encoding = made->encoding;
    } else {
      found = false;
      body = "not here";
    }
    {
      // Recorded before the answer goes out, so a client that has its answer is already counted. A
      // 404 counts as a request but not as a served path.
      std::lock_guard lock(mutex_);
      ++requests_[agent];
      if (found) served_[agent].insert(path);
    }
    std::string answer = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                         "\r\nContent-Type: text/html\r\n";
    if (!encoding.empty()) answer += "Content-Encoding: " + std::string(encoding) + "\r\n";
    // The length tells the client where the body ends, as the connection stays open.
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // One write for the head and the body, so that no answer waits on a
    // delayed acknowledgement of its head.
    if (!head.starts_with("HEAD")) answer += body;
    if (!SendAll(socket, answer)) break;
  }
  Closed(socket);
}

void TStaticServer::Closed(int socket) {
  // Out of the list first, so that the destructor never shuts a number
  // that the system has handed out again.
  std::lock_guard lock(mutex_);
  std::erase(sockets_, socket);
  close(socket);
}

void TStaticServer::Reset() {
  std::lock_guard lock(mutex_);
  served_.clear();
  requests_.clear();
}

}  // namespace morvane::bench
