// Runs a program as a child process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace morvane::test {

struct TChildResult {
  int status = -1;  // the exit status, or -1 when the child did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs program with args, standard input taken from input, and waits.
TChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "");

}  // namespace morvane::test
