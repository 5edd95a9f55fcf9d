// Whole numbers of any length, kept as decimal text: SpinEdit1 has no limit
// in either direction, so its value never passes through a machine integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Whether the text may stand in SpinEdit1 while it is typed: an optional sign
// and digits, each part possibly empty ("", "-" and "+" count as 0).
bool IsWholeNumberText(std::string_view text);

// The text's value plus delta, written without leading zeros, without a plus
// sign and with "0" for zero ("-0" included). Text that is not
// IsWholeNumberText counts as 0.
std::string AddToWholeNumber(std::string_view text, std::int64_t delta);

}  // namespace morvane
