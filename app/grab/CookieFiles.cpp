// The cookie file and the jar of morvane2-grab. The jar holds secrets, so
// it is made readable by its owner alone, and it replaces the file at its
// name in one rename, so that a reader sees the old jar or the new one.
#include "app/grab/CookieFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/Cookies.h"
#include "app/grab/GrabExit.h"

namespace morvane {

namespace {

// The jar's text into a new file beside path, then renamed over it; the
// cause when that cannot be done.
std::string ReplaceWhole(const std::string& path, const std::string& text) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode))
    return "it is not a regular file";
  std::string temporary = path + ".XXXXXX";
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
  if (cause.empty() && rename(temporary.c_str(), path.c_str()) != 0) cause = std::strerror(errno);
  if (!cause.empty()) unlink(temporary.c_str());
  return cause;
}

}  // namespace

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
