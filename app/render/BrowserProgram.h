// Which browser renders pages, and the command line it is started with.
// Nothing here starts it: see BrowserProcess.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What a person is told when no browser can be found.
extern const std::string_view NoBrowserReason;

// The program to start: given (--browser PATH: an executable file, taken as
// it is), or else the first of the usual names of Chromium on the PATH. A
// launcher script found on the PATH (Debian's chromium is one) is passed
// over for the browser binary it starts, when that is where such launchers
// keep it, so that no shell runs between us and the browser. nullopt when
// there is none.
std::optional<std::string> FindBrowser(std::string_view given = {});

// Whether the file is a program that may be run: a regular file with an
// execute bit that this process may use.
bool IsRunnable(const std::string& path);

// The argument vector for a headless browser on a closed network, talking
// over its pipe (fds 3 and 4), with the profile folder given. It opens no
// connection of its own: every request of a page is ours to download
// (app/render/PageRequests.h), and whatever slipped past that would go to
// its proxy, a port on 127.0.0.1 that takes no connection (refusing_port),
// never to a server; it looks no name up. Its sandbox stays on; as root it
// cannot start with one, so then it goes without.
std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile,
                                          bool as_root, int refusing_port);

}  // namespace morvane
