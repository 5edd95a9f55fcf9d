#include "app/text/UtcTime.h"

#include <ctime>

namespace morvane {

std::string UtcTimeText(TWallClock::time_point moment) {
  const std::time_t seconds = TWallClock::to_time_t(moment);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[sizeof "YYYY-MM-DDTHH:MM:SSZ" + 8];  // room for a year past 9999
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

}  // namespace morvane
