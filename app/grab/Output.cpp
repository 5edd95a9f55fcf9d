#include "app/grab/Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/grab/GrabExit.h"

namespace morvane {

bool TOutput::Write(std::string_view text) {
  while (!text.empty() && error_.empty()) {
    const ssize_t written = write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) error_ = name_ + " could not be written: " + std::strerror(errno);
    if (written <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return error_.empty();
}

TFile::TFile(const std::string& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}

TFile::~TFile() {
  if (fd_ >= 0) close(fd_);
}

bool WriteSummary(const std::string& path, const TSummary& summary) {
  const TFile file(path);
  const std::string cannot_open = "cannot write " + path + ": " + std::strerror(errno);
  TOutput out(file.Fd(), path);
  if (file.Fd() < 0 || !out.Write(summary.Json())) {
    Complain(file.Fd() < 0 ? cannot_open : out.Error());
    return false;
  }
  return true;
}

}  // namespace morvane
