// Where the many-pages modes write: a file descriptor written in whole
// pieces, a file opened for writing, and the summary file.
#pragma once

#include <string>
#include <string_view>

#include "app/crawl/Record.h"

namespace morvane {

// A file descriptor written in whole pieces; the first failure is kept.
class TOutput {
 public:
  TOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  bool Write(std::string_view text);
  const std::string& Error() const { return error_; }

 private:
  int fd_;
  std::string name_;
  std::string error_;
};

// A file opened for writing (made or emptied), closed when it goes.
class TFile {
 public:
  explicit TFile(const std::string& path);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Writes the summary to path; false when it could not be (the cause on
// stderr).
bool WriteSummary(const std::string& path, const TSummary& summary);

}  // namespace morvane
