// RunChild: posix_spawn with standard input, output and error in temporary
// files, so that no pipe can fill up and stall the child.
#include "ChildProcess.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a program and collects its exit status and output, through temporary files or a
// pseudo-terminal. TRunningChild writes the input to one file, spawns the child with descriptors
// 0, 1 and 2 opened on three files, and reads the output back, either while the child runs or once
// Wait has reaped it. pid_ links these steps: the spawn sets it and Wait puts it back to -1, which
// tells Signal and the destructor that no process is left to signal. RunOnTerminal uses no files:
// it reads the terminal until the child's side closes, then reaps the child.
extern char** environ;

namespace morvane::test {

namespace {

// A temporary file, removed when it goes.
class TTempFile {
 public:
  explicit TTempFile(const std::string& content = "") {
    // mkstemp writes the chosen name over the X's, so this must be a writable array.
    char name[] = "/tmp/morvane-grab-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("no temporary file");
    close(fd);
    path_ = name;
    // The unnamed stream closes at the end of this statement, so the content is on file before a
    // child opens it.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TTempFile() { std::remove(path_.c_str()); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& Path() const { return path_; }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

 private:
  std::string path_;
};

}  // namespace

struct TRunningChild::TFiles {
  explicit TFiles(const std::string& input) : in(input) {}
  TTempFile in, out, err;
};

TRunningChild::TRunningChild(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input)
    : files_(std::make_unique<TFiles>(input)) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the child, in the order they were added.
  posix_spawn_file_actions_addopen(&actions, 0, files_->in.Path().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, files_->out.Path().c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, files_->err.Path().c_str(), O_WRONLY | O_TRUNC, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // posix_spawn returns the error number and does not search PATH. On a throw the destructor does
  // not run, but files_ still removes its files.
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("could not start " + program);
}

TRunningChild::~TRunningChild() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  Wait();
}

std::string TRunningChild::OutSoFar() const { return files_->out.Read(); }

std::string TRunningChild::ErrSoFar() const { return files_->err.Read(); }

void TRunningChild::Signal(int signal) const {
  // kill with -1 would signal every process the user may signal.
  if (pid_ >= 0) kill(pid_, signal);
}

TChildResult TRunningChild::Wait() {
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A reaped pid can be given to another process, so it is forgotten here.
  pid_ = -1;
  TChildResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = files_->out.Read();
  result.err = files_->err.Read();
  return result;
}

TChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input) {
  return TRunningChild(program, args, input).Wait();
}

TChildResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  termios raw{};
  // Raw mode keeps the terminal from turning "\n" into "\r\n".
  cfmakeraw(&raw);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
  if (pid < 0) throw std::runtime_error("no terminal for " + program);
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers copied from the parent. The caller sees status 127.
    _exit(127);
  }
  TChildResult result;
  char buffer[4096];
  // The terminal's far side reads nothing once the child has gone.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    // On Linux the read fails with EIO once the child's side is closed, so an error is a normal
    // end here.
    if (got < 0) break;
    result.out.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

}  // namespace morvane::test
