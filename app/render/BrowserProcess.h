// The browser as a child process: started with an argument vector (never
// through a shell) in a process group of its own, with a fresh profile
// folder that goes with it, and its DevTools pipe on fds 3 (it reads) and 4
// (it writes). It ends when we close our end of the pipe, which the kernel
// does for us if this process dies; the destructor makes sure of it. Its
// proxy is a port on 127.0.0.1 that this holds bound and never listens on,
// so that nothing else can take it and every connection to it is refused.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace morvane {

// The browser failed; what() says why, for a page's reason.
class ERender : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The browser did not answer a command in time: its tab, or itself, hangs.
class ENoAnswer : public ERender {
 public:
  using ERender::ERender;
};

class TBrowserProcess {
 public:
  // Starts program; ERender when it cannot be.
  explicit TBrowserProcess(const std::string& program);
  // Closes the pipe, gives the browser a moment to end, then kills what is
  // left of its group and removes the profile.
  ~TBrowserProcess();
  TBrowserProcess(const TBrowserProcess&) = delete;
  TBrowserProcess& operator=(const TBrowserProcess&) = delete;

  int CommandFd() const { return command_fd_; }  // we write
  int AnswerFd() const { return answer_fd_; }    // we read
  pid_t Pid() const { return pid_; }
  // Ends it at once, every process of its group (a browser that hangs).
  void Kill();
  // The end of what it wrote to its standard error, for a failure to start.
  std::string LogTail() const;

 private:
  void Start(const std::string& program);
  bool Ended() const;  // it exited, and is not yet reaped
  void Reap();

  std::string profile_;
  int refusing_fd_ = -1;  // bound, never listening
  int command_fd_ = -1;
  int answer_fd_ = -1;
  pid_t pid_ = -1;  // reaped only by the destructor, so Kill never reaches another group
};

}  // namespace morvane
