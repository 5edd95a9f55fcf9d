// Runs a program as a child process and collects what it wrote.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace morvane::test {

struct TChildResult {
  int status = -1;  // the exit status, or -1 when the child did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs program with args, standard input taken from input, and waits.
TChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "");

// Runs program with args on a terminal of its own (a pseudo-terminal set
// raw, so that what it writes arrives as written), its standard output and
// error both going there, and waits. out holds what it wrote there.
TChildResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args);

// A child that runs while the test watches it, to signal it.
class TRunningChild {
 public:
  TRunningChild(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "");
  // A child not yet waited for is killed.
  ~TRunningChild();
  TRunningChild(const TRunningChild&) = delete;
  TRunningChild& operator=(const TRunningChild&) = delete;

  // What it has written to standard output, and to standard error, so far.
  std::string OutSoFar() const;
  std::string ErrSoFar() const;
  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }
  TChildResult Wait();

 private:
  struct TFiles;
  std::unique_ptr<TFiles> files_;
  pid_t pid_ = -1;
};

}  // namespace morvane::test
