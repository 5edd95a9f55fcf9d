// fork, a pipe, poll with a deadline, and a big-stack thread in the child.
#include "bench/compare/Isolated.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace morvane::bench {

namespace {

// Room for engines that recurse once per character over long matches; the
// pages are touched only as far as they are used.
constexpr std::size_t ChildStackBytes = std::size_t{2} << 30;

// The first byte of a reply tells the parent which kind it is. An empty answer still arrives as
// one byte, which sets it apart from a child that wrote nothing.
constexpr char AnswerMark = 'A';
constexpr char ErrorMark = 'E';
constexpr int ChildFailedStatus = 3;

struct TChildWork {
  const std::function<std::string()>* work;
  std::string reply;  // mark byte, then the answer or the message
};

// Work that throws becomes an error reply here, because an exception that left a thread's start
// function would end the child and lose its message.
void* RunWork(void* argument) {
  auto* child = static_cast<TChildWork*>(argument);
  try {
    child->reply = AnswerMark + (*child->work)();
  } catch (const std::exception& error) {
    child->reply = ErrorMark + std::string(error.what());
  } catch (...) {
    child->reply = ErrorMark + std::string("unknown exception");
  }
  return nullptr;
}

// A pipe may take only part of a long reply, so the loop goes on from `done`. A signal that
// interrupts the write is no failure and the same part is tried again.
bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void ChildMain(int fd, const std::function<std::string()>& work) {
  TChildWork child{&work, {}};
  pthread_attr_t attributes;
  pthread_t thread;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, ChildStackBytes);
  if (pthread_create(&thread, &attributes, RunWork, &child) != 0) {
    RunWork(&child);  // no big stack to be had: run on this one
  } else {
    pthread_join(thread, nullptr);
  }
  // _exit skips the exit handlers and stdio buffers that the child inherited from its parent. A
  // reply that could not be written whole gives a nonzero status, by which FinishIsolated refuses
  // a cut-off answer.
  _exit(WriteAll(fd, child.reply) ? 0 : ChildFailedStatus);
}

// Reads until end of file or the deadline; false when the deadline passed.
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    // The time left is worked out anew on each pass, so neither interrupted calls nor a reply that
    // trickles in can stretch the deadline. It is cut to whole milliseconds: 0.9 ms left counts as
    // none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    if (ready < 0) return true;  // nothing more will come
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // True means only that the stream has ended, by end of file or by an error. Whether the bytes
    // make a full answer is judged in FinishIsolated, from the mark and the exit status.
    if (n <= 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "crashed: signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended without an answer";
}

}  // namespace

TRunningChild StartIsolated(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1, std::string("pipe: ") + std::strerror(errno)};
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {-1, -1, std::string("fork: ") + std::strerror(errno)};
  }
  if (child == 0) {
    close(fds[0]);
    ChildMain(fds[1], work);
  }
  // The parent must give up its copy of the write end, or the pipe would stay open after the child
  // exits and the read would wait for the deadline instead of seeing end of file.
  close(fds[1]);
  return {child, fds[0], {}};
}

// The pipe is drained before waitpid, since a child with a reply larger than the pipe holds blocks
// in write until someone reads. A late child is killed before the wait, which would otherwise last
// as long as its work. The call closes the descriptor and reaps the process, so each started child
// is finished once.
TIsolatedOutcome FinishIsolated(const TRunningChild& child, std::chrono::seconds deadline) {
  if (child.pid < 0) return {false, {}, child.failure};
  std::string bytes;
  const bool in_time = ReadUntilClosed(child.fd, std::chrono::steady_clock::now() + deadline, bytes);
  close(child.fd);
  if (!in_time) kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) return {false, {}, "no answer within " + std::to_string(deadline.count()) + " s"};
  // The mark alone is not enough: a child that died halfway through writing has sent the mark too,
  // and only a zero exit status shows that the whole reply went out.
  if (!bytes.empty() && bytes[0] == AnswerMark && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {true, bytes.substr(1), {}};
  if (!bytes.empty() && bytes[0] == ErrorMark) return {false, {}, bytes.substr(1)};
  return {false, {}, DescribeEnd(status)};
}

TIsolatedOutcome RunIsolated(const std::function<std::string()>& work, std::chrono::seconds deadline) {
  return FinishIsolated(StartIsolated(work), deadline);
}

}  // namespace morvane::bench
