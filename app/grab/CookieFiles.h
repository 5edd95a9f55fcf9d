// --cookies and --cookie-jar, for every mode of morvane2-grab: the jar that
// the downloads share, filled from the cookie file before the first
// request, and written whole to the jar file at the end.
#pragma once

#include <string>

#include "app/grab/GrabOptions.h"

namespace morvane {

// Why the cookie file or the jar would be written over by another output of
// the run, or the jar over an input or an output (by device and inode, so
// through links too), or "" when they clash with none. The jar may be the
// cookie file: it is read whole first and replaced whole last.
std::string CookieFileClash(const TGrabOptions& options);

// Gives options.fetch a jar when a cookie file or a jar file is named, and
// reads the cookie file into it; the complaint when it cannot be read (a
// usage error), "" otherwise. A file with no cookie that can be used gives
// a note on stderr, naming the file and never a cookie.
std::string OpenCookies(TGrabOptions& options);

// Writes the jar to options.cookie_jar, if one is named; the complaint when
// it cannot be written, "" otherwise.
std::string WriteCookieJar(const TGrabOptions& options);

}  // namespace morvane
