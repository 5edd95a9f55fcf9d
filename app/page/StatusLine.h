// The line under the address that tells, in Russian, what the last request
// came to: the HTTP status and its sense, the character set, the size, the
// time and where redirects led; or why there is no page, for a person to
// read at a glance (a failure is shown so that it stands out).
#pragma once

#include <cstdint>
#include <string>

#include "app/fetch/Download.h"
#include "app/page/RequestRecord.h"

namespace morvane {

struct TStatusLine {
  std::string text;
  bool failure = false;  // no page, an error status, or only part of the page
};

// After a Start request; bounds are those its download was held to.
TStatusLine StatusLineOf(const TRequestRecorder& recorder, const TFetchSettings& bounds);
// Before the first request.
TStatusLine IdleStatusLine();
// While it runs, with the bytes of the page that came so far.
TStatusLine RunningStatusLine(std::uint64_t bytes);
// After Stop.
TStatusLine StoppedStatusLine();
// While the page is searched again in another character set.
TStatusLine SearchingAgainStatusLine();

// "0,4 с", "12 с": a time as the line shows it.
std::string SecondsText(std::chrono::milliseconds time);

}  // namespace morvane
