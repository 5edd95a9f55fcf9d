// TWindowRequests: a new jar whenever the cookie file is another, or the
// same one changed.
#include "app/fetch/RequestSettings.h"

#include <sys/stat.h>

namespace morvane {

TWindowRequests::TStamp TWindowRequests::StampOf(const std::string& path) {
  TStamp stamp;
  stamp.path = path;
  struct stat facts {};
  if (!path.empty() && stat(path.c_str(), &facts) == 0) {
    stamp.size = facts.st_size;
    stamp.changed = facts.st_mtim;
  }
  return stamp;
}

bool TWindowRequests::Same(const TStamp& a, const TStamp& b) {
  return a.path == b.path && a.size == b.size && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

TFetchSettings TWindowRequests::ForDownloads(TCookieJar::TRead& read) {
  read = TCookieJar::TRead();
  const TStamp now = StampOf(settings_.cookie_file);
  if (!jar_ || !Same(now, read_)) {
    jar_ = std::make_shared<TCookieJar>();
    read_ = now;
    if (!settings_.cookie_file.empty()) {
      read = jar_->Read(settings_.cookie_file);
      // A file that could not be read is tried again next time.
      if (read.problem != TCookieJar::TRead::TProblem::None) read_ = TStamp();
    }
  }
  TFetchSettings fetch = settings_.fetch;
  fetch.headers.clear();
  fetch.cookies = jar_;
  return fetch;
}

}  // namespace morvane
