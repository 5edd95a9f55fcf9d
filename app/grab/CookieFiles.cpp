// The cookie file and the jar of morvane2-grab. The jar holds secrets: a
// file it makes or replaces is readable by its owner alone.
#include "app/grab/CookieFiles.h"

#include <memory>

#include "app/fetch/Cookies.h"
#include "app/OutputFile.h"
#include "app/grab/GrabExit.h"

namespace morvane {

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
  TOutputFile jar(options.cookie_jar, TOutputFile::TReaders::OwnerAlone);
  if (jar.Write(options.fetch.cookies->FileText())) jar.Commit();
  return jar.Failed() ? "the cookie jar: " + jar.Failure().Text() : "";
}

}  // namespace morvane
