// The command line of morvane2-grab.
#pragma once

#include <stdexcept>
#include <string>

#include "app/Download.h"

namespace morvane {

// The command line asks for something that cannot be done; what() says why.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ADDRESS that stands for the page on standard input.
inline constexpr std::string_view StdinAddress = "-";

struct TGrabOptions {
  std::string address;           // Edit1, or StdinAddress
  std::string own_pattern;       // Edit7
  std::string group_text = "1";  // SpinEdit1
  std::string charset;  // the page's set as CharsetOfLabel names it; "" = found from the page
  bool json = false;
  bool help = false;
  bool version = false;
  TFetchSettings fetch;
};

// Reads argv; EUsage on an unknown option, a missing or bad value, or not
// exactly one ADDRESS (none is needed with --help or --version).
TGrabOptions ParseGrabOptions(int argc, const char* const* argv);

// The text --help prints.
std::string GrabUsage();

}  // namespace morvane
