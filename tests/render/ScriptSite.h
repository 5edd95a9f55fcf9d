// A site on a real server on 127.0.0.1 whose pages write themselves with
// scripts, for the rendering tests: pages by path with their types, every
// request counted, and behaviours of their own for the paths that need one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "tests/grabber/TestServer.h"

namespace morvane::test {

class TScriptSite {
 public:
  struct TPage {
    std::string type;  // Content-Type
    std::string body;
  };
  using TBehaviour = std::function<void(const httplib::Request&, httplib::Response&, TGate&)>;

  explicit TScriptSite(std::map<std::string, TPage> pages,
                       std::map<std::string, TBehaviour> behaviours = {})
      : pages_(std::move(pages)),
        behaviours_(std::move(behaviours)),
        server_([this](httplib::Server& routes, TGate& gate) {
          routes.Get(".*", [this, &gate](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response, gate);
          });
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  int Port() const { return server_.Port(); }
  int Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    return counts_[path];
  }

 private:
  void Answer(const httplib::Request& request, httplib::Response& response, TGate& gate) {
    {
      std::lock_guard lock(mutex_);
      ++counts_[request.path];
    }
    if (const auto behaviour = behaviours_.find(request.path); behaviour != behaviours_.end()) {
      behaviour->second(request, response, gate);
      return;
    }
    const auto page = pages_.find(request.path);
    if (page == pages_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(page->second.body, page->second.type);
  }

  const std::map<std::string, TPage> pages_;
  const std::map<std::string, TBehaviour> behaviours_;
  std::mutex mutex_;
  std::map<std::string, int> counts_;
  TTestServer server_;  // last: its handlers use the above
};

// An HTML page with the script as its body's last element.
inline TScriptSite::TPage ScriptPage(std::string_view script, std::string_view body = "") {
  return {"text/html; charset=utf-8", "<!doctype html><html><head><title>t</title></head><body>" +
                                          std::string(body) + "<script>" + std::string(script) +
                                          "</script></body></html>"};
}

// A file that no one may run, removed when it goes.
class TNotAProgram {
 public:
  TNotAProgram()
      : path_(std::filesystem::temp_directory_path() /
              ("morvane-not-a-program-" + std::to_string(getpid()))) {
    std::ofstream(path_) << "text\n";
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  ~TNotAProgram() { std::filesystem::remove(path_); }
  TNotAProgram(const TNotAProgram&) = delete;
  TNotAProgram& operator=(const TNotAProgram&) = delete;
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace morvane::test
