// Moments as records give them: UTC, ISO 8601, to the second.
#pragma once

#include <chrono>
#include <string>

namespace morvane {

using TWallClock = std::chrono::system_clock;

// "2024-05-01T10:20:30Z". Whole seconds, so that jq's fromdate reads it.
std::string UtcTimeText(TWallClock::time_point moment);

}  // namespace morvane
