// Finding Chromium and the flags of a headless run that fetches only what
// the page's scripts need.
#include "app/render/BrowserProgram.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace morvane {

const std::string_view NoBrowserReason =
    "no Chromium was found on the PATH: install the chromium package (apt-get install chromium) "
    "or name the browser with --browser PATH";

namespace {

// The names Chromium and Chrome are installed under, in the order tried.
constexpr std::array<std::string_view, 5> BrowserNames = {
    "chromium", "chromium-browser", "google-chrome-stable", "google-chrome", "chrome"};

// Where the usual launcher scripts keep the binary they start.
constexpr std::array<std::string_view, 4> BrowserBinaries = {
    "/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser",
    "/opt/google/chrome/chrome", "/opt/chromium.org/chromium/chromium"};

// Chromium keeps its shared memory in /dev/shm; where that is small (as in
// many containers) it crashes there, and must use the temporary folder.
constexpr unsigned long long SmallShmBytes = 1ull << 30;

bool IsScript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[2] = {};
  return file.read(head, 2) && head[0] == '#' && head[1] == '!';
}

std::optional<std::string> OnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the current folder is never searched
    const std::string candidate = folder + "/" + std::string(name);
    if (IsRunnable(candidate)) return candidate;
  }
  return std::nullopt;
}

bool SmallShm() {
  struct statvfs facts {};
  if (statvfs("/dev/shm", &facts) != 0) return true;
  return static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize < SmallShmBytes;
}

}  // namespace

bool IsRunnable(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindBrowser(std::string_view given) {
  if (!given.empty()) {
    const std::string path(given);
    if (IsRunnable(path)) return path;
    return std::nullopt;
  }
  for (std::string_view name : BrowserNames) {
    const std::optional<std::string> found = OnPath(name);
    if (!found) continue;
    if (IsScript(*found))
      for (std::string_view binary : BrowserBinaries)
        if (IsRunnable(std::string(binary)) && !IsScript(std::string(binary)))
          return std::string(binary);
    return found;
  }
  return std::nullopt;
}

std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile,
                                          bool as_root, int refusing_port) {
  std::vector<std::string> arguments = {
      program,
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-gpu",
      // No traffic of the browser's own: updates, sync, reports, lookups.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-breakpad",
      "--disable-crash-reporter",
      "--disable-domain-reliability",
      "--disable-client-side-phishing-detection",
      "--no-pings",
      "--metrics-recording-only",
      "--password-store=basic",
      "--disable-features=Translate,MediaRouter,OptimizationHints,InterestFeedContentSuggestions",
      // Images and web fonts are never wanted; requests for them are refused
      // as well (RequestRules.h), this only spares the renderer asking.
      "--blink-settings=imagesEnabled=false",
      "--disable-remote-fonts",
      "--mute-audio",
      // Every tab renders at full speed, not as a tab in the background.
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--disable-hang-monitor",
      // Off the network: a proxy that refuses, for every address (loopback's
      // too), no name lookups, and no UDP of WebRTC's past the proxy.
      "--proxy-server=http://127.0.0.1:" + std::to_string(refusing_port),
      "--proxy-bypass-list=<-loopback>",
      "--host-resolver-rules=MAP * ~NOTFOUND",
      "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
  };
  if (SmallShm()) arguments.emplace_back("--disable-dev-shm-usage");
  if (as_root) arguments.emplace_back("--no-sandbox");
  arguments.emplace_back("about:blank");
  return arguments;
}

}  // namespace morvane
