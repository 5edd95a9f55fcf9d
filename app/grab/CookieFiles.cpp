// The cookie file and the jar of morvane2-grab. The jar holds secrets, so
// it is made readable by its owner alone, and it replaces the file at its
// name in one rename, so that a reader sees the old jar or the new one.
#include "app/grab/CookieFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/Cookies.h"
#include "app/grab/GrabExit.h"

namespace morvane {

namespace {

// A file as the system knows it, or nothing when it does not exist.
struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool exists = false;
  bool Same(const TFileIdentity& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

TFileIdentity IdentityOf(const struct stat& facts) { return {facts.st_dev, facts.st_ino, true}; }

TFileIdentity IdentityOfPath(const std::string& path) {
  struct stat facts {};
  return path.empty() || stat(path.c_str(), &facts) != 0 ? TFileIdentity() : IdentityOf(facts);
}

TFileIdentity IdentityOfFd(int fd) {
  struct stat facts {};
  return fstat(fd, &facts) != 0 ? TFileIdentity() : IdentityOf(facts);
}

// The jar's text into a new file beside the file at path (a link's target,
// so that the link stays), then renamed over it; the cause when that cannot
// be done.
std::string ReplaceWhole(const std::string& path, const std::string& text) {
  struct stat facts {};
  std::string target = path;
  if (stat(path.c_str(), &facts) == 0) {
    if (!S_ISREG(facts.st_mode)) return "it is not a regular file";
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::strerror(errno);
    target = resolved;
  }
  std::string temporary = target + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string_view rest = text;
  std::string cause;
  while (!rest.empty() && cause.empty()) {
    const ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) cause = std::strerror(errno);
    else rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (cause.empty() && fsync(fd) != 0) cause = std::strerror(errno);
  if (close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
  if (cause.empty() && rename(temporary.c_str(), target.c_str()) != 0) cause = std::strerror(errno);
  if (!cause.empty()) unlink(temporary.c_str());
  return cause;
}

}  // namespace

std::string CookieFileClash(const TGrabOptions& options) {
  const TManyPagesOptions& many = options.many;
  const bool many_pages = many.mode != ManyPagesMode::None;
  // What the run writes besides the jar, and what it reads besides the cookie file.
  const std::pair<std::string, TFileIdentity> outputs[] = {
      {"--output", many_pages && !many.output.empty() ? IdentityOfPath(many.output)
                                                      : IdentityOfFd(STDOUT_FILENO)},
      {"--summary", many_pages ? IdentityOfPath(many.summary) : TFileIdentity()},
  };
  const bool list_on_stdin = many.mode == ManyPagesMode::Batch ? many.source == StdinAddress
                                                               : options.address == StdinAddress;
  const TFileIdentity input = list_on_stdin ? IdentityOfFd(STDIN_FILENO)
                              : many.mode == ManyPagesMode::Batch ? IdentityOfPath(many.source)
                                                                  : TFileIdentity();
  const TFileIdentity jar = IdentityOfPath(options.cookie_jar);
  const TFileIdentity cookies = IdentityOfPath(options.cookie_file);
  for (const auto& [name, output] : outputs) {
    const std::string shown = name == "--output" && (!many_pages || many.output.empty())
                                  ? std::string("standard output")
                                  : name;
    if (jar.Same(output)) return "--cookie-jar and " + shown + " name one file";
    if (cookies.Same(output)) return "--cookies and " + shown + " name one file";
  }
  if (jar.Same(input))
    return "--cookie-jar names the file the " +
           std::string(many.mode == ManyPagesMode::Batch ? "list" : "page") + " is read from";
  return "";
}

std::string OpenCookies(TGrabOptions& options) {
  if (options.cookie_file.empty() && options.cookie_jar.empty()) return "";
  options.fetch.cookies = std::make_shared<TCookieJar>();
  if (options.cookie_file.empty()) return "";
  const TCookieJar::TRead read = options.fetch.cookies->Read(options.cookie_file);
  if (std::string problem = CookieReadProblem(options.cookie_file, read); !problem.empty())
    return problem;
  if (read.lines > 0 && read.cookies == 0)
    Complain("the cookie file " + options.cookie_file + " holds no cookie that can be sent (" +
             std::to_string(read.lines) +
             " lines, none in the Netscape format or all expired)");
  return "";
}

std::string WriteCookieJar(const TGrabOptions& options) {
  if (options.cookie_jar.empty() || !options.fetch.cookies) return "";
  const std::string cause = ReplaceWhole(options.cookie_jar, options.fetch.cookies->FileText());
  return cause.empty() ? "" : "cannot write the cookie jar " + options.cookie_jar + ": " + cause;
}

}  // namespace morvane
