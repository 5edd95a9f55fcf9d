/*
 * Turns a byte count into short Russian text with integer arithmetic only.
 */
#include "app/text/ByteCountText.h"

#include <array>
#include <string_view>

namespace morvane {

std::string ByteCountText(std::uint64_t bytes) {
  constexpr std::uint64_t Step = 1024;
  static constexpr std::array<std::string_view, 4> Units = {"КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < Step) return std::to_string(bytes) + " Б";
  std::size_t unit = 0;
  std::uint64_t scale = Step;
  // Stops at the last unit, so larger counts only lengthen the whole part.
  while (unit + 1 < Units.size() && bytes / scale >= Step) {
    scale *= Step;
    ++unit;
  }
  const std::uint64_t whole = bytes / scale;
  // For 10000 bytes the remainder is 784, and 7840 / 1024 gives 7: "9,7 КБ".
  const std::uint64_t tenth = (bytes % scale) * 10 / scale;
  return std::to_string(whole) + "," + std::to_string(tenth) + " " + std::string(Units[unit]);
}

}  // namespace morvane
