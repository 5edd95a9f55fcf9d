// The DevTools protocol over the browser's pipe: JSON messages, each ended
// by a zero byte. Commands carry ids and their answers come back with them;
// events come to the listener of their session. One thread of the
// connection's own reads and writes the pipe, so that neither side can
// block the other with a large message (a page's body going in, a document
// coming out) however full the pipe is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

namespace morvane {

// A message from the browser longer than this is dropped unread (a command
// whose answer it was then runs out of time). The documents that come back
// are asked for in pieces well below it (PageRender.cpp).
inline constexpr std::size_t MostMessageBytes = 64u << 20;

class TDevTools {
 public:
  using TJson = nlohmann::json;
  using TClock = std::chrono::steady_clock;

  struct TAnswer {
    bool ok = false;
    TJson result;       // when ok
    std::string error;  // the browser's message, or why no answer came
  };
  // An event of the session, on the connection's thread: it may Post, Listen
  // and Forget, never wait for an answer. Method "" says the connection
  // closed, so that a listener can wake whoever waits.
  using TListener = std::function<void(const std::string& method, const TJson& params)>;

  // write_fd and read_fd stay the caller's; they must outlive this.
  TDevTools(int write_fd, int read_fd);
  ~TDevTools();
  TDevTools(const TDevTools&) = delete;
  TDevTools& operator=(const TDevTools&) = delete;

  // A command to the session ("" = the browser itself).
  std::future<TAnswer> Send(const std::string& session, std::string_view method,
                            const TJson& params = TJson::object());
  // A command whose answer nobody waits for.
  void Post(const std::string& session, std::string_view method,
            const TJson& params = TJson::object());
  // Its result by the deadline; ERender when the browser refuses it, does
  // not answer in time, or has gone.
  TJson Call(const std::string& session, std::string_view method, const TJson& params,
             TClock::time_point deadline);
  // The answer by the deadline; ENoAnswer when it does not come.
  static TAnswer Await(std::future<TAnswer>& answer, std::string_view method,
                       TClock::time_point deadline);

  // Once Forget returns, the listener is not running and is not called again.
  void Listen(const std::string& session, TListener listener);
  void Forget(const std::string& session);

  bool Closed() const;
  std::string CloseReason() const;

 private:
  void Run();
  void Read();
  void Write();
  void Take(std::string_view message);
  void Close(std::string reason);
  void Enqueue(std::string message);
  void Wake();
  std::int64_t NextId();

  const int write_fd_, read_fd_;
  int wake_fd_ = -1;

  mutable std::mutex mutex_;  // the state below, up to listeners_
  std::int64_t next_id_ = 1;
  std::map<std::int64_t, std::promise<TAnswer>> waiting_;
  std::string out_;  // bytes not yet written
  bool closed_ = false;
  bool stop_ = false;
  std::string close_reason_;

  // Held while a listener runs; recursive, since a listener may Listen or
  // Forget (a page's frames coming and going).
  std::recursive_mutex listeners_mutex_;
  std::map<std::string, TListener> listeners_;

  // The connection's thread only.
  std::string in_;
  bool dropping_ = false;  // within a message over MostMessageBytes

  std::thread thread_;  // last: it uses everything above
};

}  // namespace morvane
