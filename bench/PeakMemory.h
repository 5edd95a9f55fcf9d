// Memory figures of the running process, for benchmark reports.
#pragma once

#include <cstddef>

namespace morvane::bench {

// The highest resident set size the process has had, in bytes.
std::size_t PeakResidentBytes();

// The resident set size now, in bytes.
std::size_t CurrentResidentBytes();

}  // namespace morvane::bench
