// memchr from each hit to the next, counting hits so that the work stays.
#include "bench/compare/Floor.h"

#include "bench/compare/CpuClock.h"
#include "bench/compare/Job.h"

#include <cstring>

namespace morvane::bench {

namespace {

std::size_t CountByte(const std::vector<std::string_view>& subjects, char byte) {
  std::size_t hits = 0;
  for (const std::string_view s : subjects) {
    const char* at = s.data();
    const char* const end = s.data() + s.size();
    // The length passed is what is left of the subject, so a hit on the last byte moves `at` to
    // `end` and the first test stops the loop before another search. In "a@b@" the hits at 1 and 3
    // are counted, then `at` is 4 and equals `end`.
    while (at < end && (at = static_cast<const char*>(std::memchr(at, byte, static_cast<std::size_t>(end - at))))) {
      ++hits;
      ++at;
    }
  }
  return hits;
}

double MedianMs(const std::vector<std::string_view>& subjects, char byte, int repeat) {
  std::vector<double> runs;
  // Being volatile, the sink makes each count an observable result, so the optimizer can't drop
  // the searches being timed.
  volatile std::size_t sink = 0;
  for (int i = 0; i < repeat; ++i) {
    const double start = ThreadCpuMs();
    sink = sink + CountByte(subjects, byte);
    runs.push_back(ThreadCpuMs() - start);
  }
  return Median(std::move(runs));
}

}  // namespace

TFloor MeasureFloor(const std::vector<std::string_view>& subjects, int repeat) {
  return {MedianMs(subjects, '@', repeat), MedianMs(subjects, '<', repeat)};
}

}  // namespace morvane::bench
