// A folder of its own for a test's files, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace morvane::test {

class TTempFolder {
 public:
  TTempFolder() {
    char name[] = "/tmp/morvane-many-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TTempFolder() { std::filesystem::remove_all(path_); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Writes the file; its path.
  std::string Write(std::string_view name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace morvane::test
