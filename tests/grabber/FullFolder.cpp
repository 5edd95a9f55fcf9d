// TFullFolder: a tmpfs of a few pages, a file that takes all of it, and
// mknod of /dev/full's numbers.
#include "tests/grabber/FullFolder.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace morvane::test {

namespace {

// /dev/full's device numbers, as Linux gives them.
constexpr unsigned FullMajor = 1, FullMinor = 7;

}  // namespace

TFullFolder::TFullFolder() {
  char name[] = "/tmp/morvane-full-XXXXXX";
  if (!mkdtemp(name)) {
    why_ = std::string("no private folder: ") + std::strerror(errno);
    return;
  }
  path_ = name;
  if (mount("morvane-full", path_.c_str(), "tmpfs", MS_NOSUID, "size=16k,mode=0700") != 0) {
    why_ = std::string("a small file system cannot be mounted here (") + std::strerror(errno) +
           "): only root may";
    return;
  }
  mounted_ = true;
  if (mknod(FullDevice().c_str(), S_IFCHR | 0600, makedev(FullMajor, FullMinor)) != 0) {
    why_ = std::string("no device node can be made: ") + std::strerror(errno);
    mounted_ = false;
    umount(path_.c_str());
    return;
  }
  std::ofstream(OldFile(), std::ios::binary) << OldText;
  // Every byte taken: the next write anywhere in it finds no room.
  std::ofstream filler(File("filler"), std::ios::binary);
  const std::string block(4096, 'x');
  for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
  }
}

TFullFolder::~TFullFolder() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) rmdir(path_.c_str());
}

}  // namespace morvane::test
