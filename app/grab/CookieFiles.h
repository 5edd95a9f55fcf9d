// --cookies and --cookie-jar, for every mode of morvane2-grab: the jar that
// the downloads share, filled from the cookie file before the first
// request, and written whole to the jar file at the end.
#pragma once

#include <string>

#include "app/grab/GrabOptions.h"

namespace morvane {

// Gives options.fetch a jar when a cookie file or a jar file is named, and
// reads the cookie file into it; the complaint when it cannot be read (a
// usage error), "" otherwise. A file with no cookie that can be used gives
// a note on stderr, naming the file and never a cookie.
std::string OpenCookies(TGrabOptions& options);

// Writes the jar to options.cookie_jar, if one is named, as every output is
// written (OutputFile.h); the complaint when it cannot be, "" otherwise.
// That it is no input nor another output is SameFileClash's (ManyPages.h).
std::string WriteCookieJar(const TGrabOptions& options);

}  // namespace morvane
