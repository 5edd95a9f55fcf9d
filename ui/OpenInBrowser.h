// Starting a web browser on an address, without a shell.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <string_view>

namespace morvane {

// The browsers tried, in this order. Only a program that is not found on the
// PATH moves on to the next; any other failure ends the attempt.
inline constexpr std::array<std::string_view, 3> BrowserPrograms = {"firefox", "opera", "xdg-open"};

// What OpenInBrowser did.
struct TBrowserStart {
  int error = 0;        // 0 when a program was started, else the errno of the last try
  std::string program;  // the program started or last tried, "" when none was tried
  pid_t pid = -1;       // the started program, -1 when none started
};

// Starts the first browser of BrowserPrograms that exists, with the address as
// its one argument, and returns at once. The child is reaped in the
// background when it ends, so none is left as a zombie. Only http and https
// addresses are passed on (a text starting with '-' would read as an option):
// anything else gives EINVAL without starting a program.
TBrowserStart OpenInBrowser(std::string_view address);

}  // namespace morvane
