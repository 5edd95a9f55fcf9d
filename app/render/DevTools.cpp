// TDevTools: one thread polls the pipe's two ends and a wake-up descriptor;
// whatever is queued goes out as the pipe takes it, and every zero byte in
// what comes back ends a message.
#include "app/render/DevTools.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/render/BrowserProcess.h"

namespace morvane {

namespace {

constexpr std::size_t ReadPiece = 256 * 1024;

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string Dumped(const nlohmann::json& message) {
  // A header from a hostile page may hold bytes that are no UTF-8.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The thread starts last, once the descriptors it polls are ready; a failed eventfd throws before
// there is a thread to join. The two pipe descriptors stay the caller's to close, after this
// object is gone.
TDevTools::TDevTools(int write_fd, int read_fd) : write_fd_(write_fd), read_fd_(read_fd) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw ERender(std::string("no event descriptor: ") + std::strerror(errno));
  NonBlocking(write_fd_);
  NonBlocking(read_fd_);
  thread_ = std::thread([this] { Run(); });
}

// The order matters: the flag is set before the wake-up so that Run sees it, and the thread is
// joined before wake_fd_, which it polls, is closed. Close then answers whoever still waits. Must
// not run on the connection's own thread, from a listener, since a thread cannot join itself.
TDevTools::~TDevTools() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  thread_.join();
  Close("the connection to the browser was closed");
  close(wake_fd_);
}

std::int64_t TDevTools::NextId() { return next_id_++; }

std::future<TDevTools::TAnswer> TDevTools::Send(const std::string& session,
                                                std::string_view method, const TJson& params) {
  std::promise<TAnswer> promise;
  std::future<TAnswer> answer = promise.get_future();
  TJson message = {{"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  // The closed check and the entry in waiting_ share one lock. Otherwise Close could empty
  // waiting_ in between, and this promise would never be answered.
  std::unique_lock lock(mutex_);
  if (closed_) {
    promise.set_value({false, nullptr, close_reason_});
    return answer;
  }
  const std::int64_t id = NextId();
  message["id"] = id;
  waiting_.emplace(id, std::move(promise));
  // The promise is registered before the message is queued, so even the quickest answer finds it.
  // Enqueue takes mutex_ itself; if Close comes in between, it has already answered the promise
  // and Enqueue drops the message.
  lock.unlock();
  Enqueue(Dumped(message));
  return answer;
}

// No promise is kept for the id, so Take finds nothing waiting and drops the answer, errors
// included.
void TDevTools::Post(const std::string& session, std::string_view method, const TJson& params) {
  TJson message = {{"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    message["id"] = NextId();
  }
  Enqueue(Dumped(message));
}

// A timeout leaves the promise in waiting_ until a late answer or Close removes it. get() empties
// the future, so each one can be awaited successfully only once.
TDevTools::TAnswer TDevTools::Await(std::future<TAnswer>& answer, std::string_view method,
                                    TClock::time_point deadline) {
  if (answer.wait_until(deadline) != std::future_status::ready)
    throw ENoAnswer("the browser did not answer " + std::string(method) + " in time");
  return answer.get();
}

// Not for use in a listener while the connection is open: listeners run on the thread that reads
// answers, so the call would block that thread until its deadline.
TDevTools::TJson TDevTools::Call(const std::string& session, std::string_view method,
                                 const TJson& params, TClock::time_point deadline) {
  std::future<TAnswer> future = Send(session, method, params);
  TAnswer answer = Await(future, method, deadline);
  if (!answer.ok) throw ERender(std::string(method) + " failed: " + answer.error);
  return std::move(answer.result);
}

// Replaces the session's earlier listener, if any. The empty session receives events that carry no
// sessionId. A listener added after Close has told the others hears nothing, not even the close.
void TDevTools::Listen(const std::string& session, TListener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_[session] = std::move(listener);
}

void TDevTools::Forget(const std::string& session) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(session);
}

bool TDevTools::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string TDevTools::CloseReason() const {
  std::lock_guard lock(mutex_);
  return close_reason_;
}

void TDevTools::Enqueue(std::string message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Text and terminator are added under one lock, so messages from several threads cannot mix.
    out_ += message;
    out_.push_back('\0');
  }
  Wake();
}

void TDevTools::Wake() {
  const std::uint64_t one = 1;
  // The result can be ignored: if the counter is too full to add to, it is already above zero and
  // poll wakes anyway.
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void TDevTools::Run() {
  // A write to a browser that has gone must give EPIPE here, not end the
  // process; the signal is thread-directed, so this thread alone blocks it.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  for (;;) {
    bool writing = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_ || closed_) return;
      writing = !out_.empty();
    }
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {read_fd_, POLLIN, 0}, {write_fd_, POLLOUT, 0}};
    // The write end is watched only while something is queued; an idle pipe is nearly always
    // writable, and poll would return at once, over and over. Enqueue's wake-up brings the loop
    // round to look at out_ again.
    if (poll(fds, writing ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      Close(std::string("the browser's pipe could not be watched: ") + std::strerror(errno));
      return;
    }
    if (fds[0].revents) {
      std::uint64_t count = 0;
      // One read resets the counter, however many wake-ups it gathered; left unread, it would keep
      // poll from ever sleeping.
      [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    if (fds[1].revents) Read();
    if (writing && fds[2].revents) Write();
  }
}

// Messages need not line up with reads: "ab", a zero byte and "cd" hand "ab" to Take and leave
// "cd" in in_ for the next read to continue.
void TDevTools::Read() {
  char piece[ReadPiece];
  const ssize_t got = read(read_fd_, piece, sizeof piece);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    Close(got == 0 ? "the browser ended" : std::string("the browser's pipe failed: ") +
                                                std::strerror(errno));
    return;
  }
  std::string_view rest(piece, static_cast<std::size_t>(got));
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    if (!dropping_) in_ += part;
    // An oversized message is discarded up to its zero byte, and reading resumes with the next
    // one. If it was an answer, its caller hears nothing and runs into the deadline.
    if (in_.size() > MostMessageBytes) {
      in_.clear();
      in_.shrink_to_fit();
      dropping_ = true;
    }
    if (end == std::string_view::npos) return;
    if (!dropping_) Take(in_);
    in_.clear();
    dropping_ = false;
    rest.remove_prefix(end + 1);
  }
}

void TDevTools::Write() {
  std::lock_guard lock(mutex_);
  while (!out_.empty()) {
    // The pipe may take only part: the rest stays at the front of out_, and on EAGAIN it waits for
    // the next POLLOUT. The descriptor does not block, so mutex_ is not held for long.
    const ssize_t written = write(write_fd_, out_.data(), out_.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) return;
    if (written <= 0) {
      // The blocked SIGPIPE is now pending on this thread; a wait with zero timeout takes it away
      // without sleeping.
      if (errno == EPIPE) {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        const timespec now{};
        sigtimedwait(&pipe_signal, nullptr, &now);
      }
      out_.clear();
      return;  // the read side sees the end and closes
    }
    out_.erase(0, static_cast<std::size_t>(written));
  }
}

// A message with a whole-number id is an answer and goes to its promise; one without is an event
// and goes to its session's listener. Text that does not parse yields a discarded value, not an
// exception.
void TDevTools::Take(std::string_view text) {
  TJson message = TJson::parse(text, nullptr, false);
  if (!message.is_object()) return;  // not a message: dropped
  if (const auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    std::promise<TAnswer> promise;
    {
      std::lock_guard lock(mutex_);
      const auto found = waiting_.find(id->get<std::int64_t>());
      if (found == waiting_.end()) return;  // a posted command's
      promise = std::move(found->second);
      waiting_.erase(found);
    }
    TAnswer answer;
    if (const auto error = message.find("error"); error != message.end()) {
      answer.error = error->is_object() ? error->value("message", std::string("an error"))
                                        : std::string("an error");
    } else {
      answer.ok = true;
      if (const auto result = message.find("result"); result != message.end())
        answer.result = std::move(*result);
    }
    promise.set_value(std::move(answer));
    return;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return;
  const std::string session = message.value("sessionId", std::string());
  static const TJson NoParams = TJson::object();
  const auto params = message.find("params");
  // Held through the call, so when Forget returns on another thread, the listener is no longer
  // running and what it uses may go.
  std::lock_guard lock(listeners_mutex_);
  const auto listener = listeners_.find(session);
  if (listener == listeners_.end()) return;
  // A copy: the listener may Forget itself.
  const TListener call = listener->second;
  call(method->get<std::string>(), params != message.end() ? *params : NoParams);
}

// Only the first call acts, so the first reason is the one kept. Each waiting command gets a
// failed answer, then each listener gets an event with an empty method name, which stands for the
// close.
void TDevTools::Close(std::string reason) {
  std::map<std::int64_t, std::promise<TAnswer>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    close_reason_ = std::move(reason);
    waiting.swap(waiting_);
    out_.clear();
  }
  for (auto& [id, promise] : waiting) promise.set_value({false, nullptr, CloseReason()});
  std::map<std::string, TListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  for (auto& [session, listener] : listeners) {
    std::lock_guard lock(listeners_mutex_);
    // Looked up again for each one, since a listener called earlier in this loop may have made
    // another Forget.
    if (listeners_.count(session)) listener("", TJson::object());
  }
}

}  // namespace morvane
