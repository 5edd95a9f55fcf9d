// The running program's own file name, as the system reports it.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "app/Download.h"

namespace morvane {

namespace {

// What the kernel appends to the link of a program whose file was removed.
constexpr std::string_view DeletedSuffix = " (deleted)";

std::string Basename(std::string path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ProgramFileName() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path)
    return program_invocation_short_name;
  std::string name = Basename(std::string(path, static_cast<std::size_t>(length)));
  if (name.ends_with(DeletedSuffix)) name.resize(name.size() - DeletedSuffix.size());
  return name;
}

}  // namespace morvane
