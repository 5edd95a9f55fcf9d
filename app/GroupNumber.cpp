// SpinEdit1's text as the group number of the own pattern.
#include <algorithm>

#include "app/StartRequest.h"

namespace morvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Group numbers go by their low 8 bits.
constexpr unsigned GroupModulus = 256;

}  // namespace

std::uint8_t GroupNumberOf(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return 0;
  // Digit by digit modulo 256, so a number of any length has its low 8 bits
  // without overflowing anything; a negative number is taken as two's
  // complement, as the spin box's integer would be.
  unsigned low = 0;
  for (char digit : text) low = (low * 10 + static_cast<unsigned>(digit - '0')) % GroupModulus;
  return static_cast<std::uint8_t>(negative ? (GroupModulus - low) % GroupModulus : low);
}

}  // namespace morvane
