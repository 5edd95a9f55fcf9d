// A private folder on a small file system of its own, filled to its last
// byte, and in it a character device that is always full (a node of the
// kernel's /dev/full) and a file written before it filled, for tests of
// writing that fails for want of room.
// Only root may mount and make device nodes: elsewhere Made() is false and
// Why() says so, for the test to skip with.
#pragma once

#include <string>

namespace morvane::test {

class TFullFolder {
 public:
  TFullFolder();
  // Unmounted and gone.
  ~TFullFolder();
  TFullFolder(const TFullFolder&) = delete;
  TFullFolder& operator=(const TFullFolder&) = delete;

  bool Made() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // A path in the full file system.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The device that is always full.
  std::string FullDevice() const { return File("full"); }
  // The file written before, holding OldText.
  std::string OldFile() const { return File("old.txt"); }
  static constexpr const char* OldText = "the text from before";

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace morvane::test
