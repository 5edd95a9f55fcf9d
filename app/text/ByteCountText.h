// How many bytes of a page have come, or a bound in bytes, as the window's
// status line says it.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// "512 Б" below a KiB, then "9,8 КБ" and "1,5 МБ": binary units, one decimal
// (rounded down, so a page never looks further along than it is), a decimal
// comma as Russian writes it.
std::string ByteCountText(std::uint64_t bytes);

}  // namespace morvane
