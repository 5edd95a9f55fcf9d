// Peak memory from getrusage, current memory from /proc/self/statm.
#include "bench/PeakMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace morvane::bench {

namespace {
constexpr std::size_t BytesPerKiB = 1024;  // ru_maxrss counts kibibytes on Linux
}

std::size_t PeakResidentBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::size_t>(usage.ru_maxrss) * BytesPerKiB;
}

std::size_t CurrentResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size_pages = 0;
  std::size_t resident_pages = 0;
  if (!(statm >> size_pages >> resident_pages)) return 0;
  return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace morvane::bench
