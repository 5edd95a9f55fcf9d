#include "LocalServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace morvane::test {
namespace {

// How often a stalled answer looks whether its client is still there.
constexpr auto StallPoll = std::chrono::milliseconds(20);
// A stall nobody ends gives up after this long, so that a broken test fails
// instead of hanging.
constexpr auto StallBound = std::chrono::seconds(60);
// A kept-alive connection holds a server thread this long.
constexpr int KeepAliveSeconds = 1;

}  // namespace

TLocalServer::TLocalServer(std::map<std::string, TPage> pages) : pages_(std::move(pages)) {
  server_.set_keep_alive_timeout(KeepAliveSeconds);
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.path == StallPath) {
      // Not a text type: the server would compress it, and a compressor
      // holds back what it has until the answer ends.
      response.set_chunked_content_provider(
          "application/octet-stream",
          [this](std::size_t, httplib::DataSink& sink) { return Stall(sink); });
      return;
    }
    const auto page = pages_.find(request.path);
    if (page == pages_.end()) {
      response.status = 404;
      response.set_content("no such page", "text/plain");
      return;
    }
    const TPage& served = page->second;
    response.status = served.status;
    if (!served.location.empty()) response.set_header("Location", served.location);
    if (served.announced_bytes <= served.body.size()) {
      response.set_content(served.body, served.content_type.c_str());
      return;
    }
    response.set_content_provider(
        served.announced_bytes, served.content_type,
        [&served](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= served.body.size()) return false;  // and the connection closes
          sink.write(served.body.data() + offset, std::min(length, served.body.size() - offset));
          return true;
        });
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("the test server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

TLocalServer::~TLocalServer() {
  ReleaseStall();
  server_.stop();
  thread_.join();
}

std::string TLocalServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TLocalServer::ReleaseStall() {
  {
    std::lock_guard lock(mutex_);
    release_ = true;
  }
  released_.notify_all();
}

bool TLocalServer::Stall(httplib::DataSink& sink) {
  stall_end_ = TStallEnd::Stalling;
  const std::string first(StallFirstBytes, 'a');
  if (!sink.write(first.data(), first.size())) {
    stall_end_ = TStallEnd::ClientGone;
    return false;
  }
  std::unique_lock lock(mutex_);
  const auto give_up = std::chrono::steady_clock::now() + StallBound;
  while (!release_) {
    if (!sink.is_writable()) {
      stall_end_ = TStallEnd::ClientGone;
      return false;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      stall_end_ = TStallEnd::GaveUp;
      return false;
    }
    released_.wait_for(lock, StallPoll);
  }
  lock.unlock();
  stall_end_ = TStallEnd::Released;
  sink.done();
  return true;
}

std::string DeadServerUrl() {
  const TLocalServer gone;
  return gone.Url("/");  // its socket closes with it: the port now refuses
}

}  // namespace morvane::test
