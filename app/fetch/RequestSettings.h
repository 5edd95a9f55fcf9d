// The window's downloads, as its «Настройки» dialog sets them for Start and
// for the crawl dialog: the User-Agent, the proxy, the cookie file and the
// download bounds. The window keeps them in its settings file (the proxy's
// password aside, which lives only as long as the window); this file keeps
// the cookie jar those downloads share.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/fetch/Cookies.h"
#include "app/fetch/Download.h"

namespace morvane {

struct TRequestSettings {
  TFetchSettings fetch;     // the agent, the proxy and the bounds; no headers, no jar
  std::string cookie_file;  // "" = none
};

// The settings, and the cookie jar that every download of the window shares
// while it is open: the cookies of the cookie file, and those the pages set
// since. The file is read again when another one is chosen or it changed
// on disk (a fresh export), and the cookies of the earlier one are dropped.
// On the window's thread alone; the jar itself may be used on any.
class TWindowRequests {
 public:
  const TRequestSettings& Settings() const { return settings_; }
  void SetSettings(TRequestSettings settings) { settings_ = std::move(settings); }

  // The settings for the next downloads, their jar among them. When the
  // cookie file cannot be read, read says why and the jar holds no cookie of it.
  TFetchSettings ForDownloads(TCookieJar::TRead& read);

 private:
  // A file as it stood when it was read.
  struct TStamp {
    std::string path;
    off_t size = -1;
    timespec changed{};
  };
  static TStamp StampOf(const std::string& path);
  static bool Same(const TStamp& a, const TStamp& b);

  TRequestSettings settings_;
  std::shared_ptr<TCookieJar> jar_;
  TStamp read_;  // of the file the jar was filled from
};

}  // namespace morvane
