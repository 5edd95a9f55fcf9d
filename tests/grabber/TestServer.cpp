// The tests' HTTP server and a port that refuses connections.
#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace morvane::test {

namespace {

// A kept-alive connection holds a server thread this long; short, so that a
// test's server stops soon after its last client is gone.
constexpr int KeepAliveSeconds = 1;

}  // namespace

// Runs an HTTP or HTTPS server on a thread of its own for the length of a test, and supplies the
// latch, redirect chain, short bounds and refusing port that download tests need. Both
// constructors end in Start, which registers routes, binds, and returns only once the server is
// running. Handlers may stall on the gate, which the destructor opens before it stops the server
// and joins the thread.
void TGate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

void TGate::Wait(int seconds) {
  std::unique_lock lock(mutex_);
  // The condition covers a gate opened before the wait and wake-ups without cause. A timeout
  // returns just like an opening.
  opened_.wait_for(lock, std::chrono::seconds(seconds), [this] { return open_; });
}

TTestServer::TTestServer(const TRoutes& routes)
    : scheme_("http"), server_(std::make_unique<httplib::Server>()) {
  Start(routes);
}

TTestServer::TTestServer(const TRoutes& routes, std::unique_ptr<httplib::SSLServer> tls)
    : scheme_("https"), server_(std::move(tls)) {
  Start(routes);
}

void TTestServer::Start(const TRoutes& routes) {
  server_->set_keep_alive_timeout(KeepAliveSeconds);
  routes(*server_, gate_);
  // Binding before the thread starts makes the port known to Url and lets a failure throw in the
  // test's own thread.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("the test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TTestServer::~TTestServer() {
  // Must come first: a handler still in Wait would hold up the join until its time ran out.
  gate_.Open();
  server_->stop();
  thread_.join();
}

std::string TTestServer::Url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void AddRedirectChain(httplib::Server& routes) {
  routes.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    // "/hop/2" leads to "/hop/1" and "/hop/0", so two redirects precede "arrived".
    if (left == 0)
      response.set_content("arrived", "text/plain");
    else
      response.set_redirect("/hop/" + std::to_string(left - 1));
  });
}

TFetchSettings QuickSettings() {
  TFetchSettings settings;
  settings.connect_timeout_seconds = 5;
  settings.stall_timeout_seconds = 1;
  return settings;
}

int ClosedPort() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the system for a free one, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_fd < 0 || bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port for the closed-port test");
  close(socket_fd);  // bound, never listened: the port now refuses
  return ntohs(address.sin_port);
}

}  // namespace morvane::test
