// TBrowserProcess: posix_spawn with file actions that put the pipe's ends on
// fds 3 and 4 and the standard streams on /dev/null and a log in the
// profile; every signal the browser gets comes back to its default.
#include "app/render/BrowserProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/render/BrowserProgram.h"

extern char** environ;

namespace morvane {

namespace {

using namespace std::chrono_literals;

// The fds the browser's pipe mode reads commands from and writes answers to.
constexpr int BrowserCommandFd = 3;
constexpr int BrowserAnswerFd = 4;
// Our own ends are kept above them, so that no file action moves one onto
// the other's place.
constexpr int LowestOwnFd = 5;
// How long a browser whose pipe was closed is given to end by itself.
constexpr auto EndGrace = 3s;
// The end of its log that a failure to start quotes.
constexpr std::streamoff LogTailBytes = 600;

constexpr std::string_view LogName = "browser.log";

std::string SystemError(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A descriptor at LowestOwnFd or above, close-on-exec; the old one closed.
int Raised(int fd) {
  const int raised = fcntl(fd, F_DUPFD_CLOEXEC, LowestOwnFd);
  close(fd);
  return raised;
}

struct TPipe {
  int read = -1, write = -1;
};

TPipe NewPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw ERender(SystemError("no pipe for the browser"));
  TPipe raised{Raised(fds[0]), Raised(fds[1])};
  if (raised.read < 0 || raised.write < 0) {
    if (raised.read >= 0) close(raised.read);
    if (raised.write >= 0) close(raised.write);
    throw ERender(SystemError("no pipe for the browser"));
  }
  return raised;
}

// A socket bound to a port of 127.0.0.1 that the system picks, and its
// port; never listened on, it refuses every connection.
std::pair<int, int> RefusingPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const std::string why = SystemError("no port for the browser's proxy");
    if (fd >= 0) close(fd);
    throw ERender(why);
  }
  return {fd, ntohs(address.sin_port)};
}

std::string NewProfile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane2-browser-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw ERender(SystemError("no profile folder for the browser"));
  return name.data();
}

// The file actions and attributes of the spawn, released however it ends.
class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  void Prepare(const TPipe& commands, const TPipe& answers, const std::string& log) {
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, commands.read, BrowserCommandFd);
    posix_spawn_file_actions_adddup2(&actions_, answers.write, BrowserAnswerFd);
    // A group of its own: Ctrl+C on the terminal reaches us, and we end it;
    // Kill reaches every process it started.
    posix_spawnattr_setpgroup(&attributes_, 0);
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &every);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Our environment, with the folders the browser keeps things in beside its
// profile (its crash handler, which runs whatever the flags say, writes to
// the configuration folder) inside the profile, so that nothing stays.
std::vector<std::string> BrowserEnvironment(const std::string& profile) {
  const std::array<std::pair<std::string_view, std::string_view>, 2> inside = {
      {{"XDG_CONFIG_HOME=", "/config"}, {"XDG_CACHE_HOME=", "/cache"}}};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    if (std::none_of(inside.begin(), inside.end(),
                     [&](const auto& name) { return text.starts_with(name.first); }))
      environment.emplace_back(text);
  }
  for (const auto& [name, folder] : inside)
    environment.push_back(std::string(name) + profile + std::string(folder));
  return environment;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TBrowserProcess::TBrowserProcess(const std::string& program) : profile_(NewProfile()) {
  try {
    Start(program);
  } catch (...) {
    if (refusing_fd_ >= 0) close(refusing_fd_);
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
    throw;
  }
}

void TBrowserProcess::Start(const std::string& program) {
  const auto [refusing_fd, refusing_port] = RefusingPort();
  refusing_fd_ = refusing_fd;
  const TPipe commands = NewPipe();
  TPipe answers;
  try {
    answers = NewPipe();
  } catch (...) {
    close(commands.read);
    close(commands.write);
    throw;
  }
  const std::vector<std::string> arguments =
      BrowserArguments(program, profile_, geteuid() == 0, refusing_port);
  const std::vector<std::string> environment = BrowserEnvironment(profile_);
  std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
  TSpawnSetup setup;
  setup.Prepare(commands, answers, profile_ + "/" + std::string(LogName));
  const int error = posix_spawn(&pid_, program.c_str(), setup.Actions(), setup.Attributes(),
                                argv.data(), envp.data());
  close(commands.read);
  close(answers.write);
  command_fd_ = commands.write;
  answer_fd_ = answers.read;
  if (error != 0) {
    pid_ = -1;
    close(command_fd_);
    close(answer_fd_);
    throw ERender("the browser " + program + " could not be started: " + std::strerror(error));
  }
}

TBrowserProcess::~TBrowserProcess() {
  close(command_fd_);
  close(answer_fd_);
  // Its own end comes soon after its pipe closes. It is waited for without
  // being reaped, so that its id, which names its group, stays its own
  // while what is left of the group is killed.
  const auto until = std::chrono::steady_clock::now() + EndGrace;
  while (!Ended() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  kill(-pid_, SIGKILL);
  Reap();
  close(refusing_fd_);
  std::error_code ignored;
  std::filesystem::remove_all(profile_, ignored);
}

bool TBrowserProcess::Ended() const {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void TBrowserProcess::Kill() { kill(-pid_, SIGKILL); }

void TBrowserProcess::Reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string TBrowserProcess::LogTail() const {
  std::ifstream log(profile_ + "/" + std::string(LogName), std::ios::binary | std::ios::ate);
  if (!log) return {};
  const std::streamoff size = log.tellg();
  log.seekg(std::max<std::streamoff>(0, size - LogTailBytes));
  std::string tail((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  return tail;
}

}  // namespace morvane
