// SpinEdit1's text as the group number of the own pattern.
#include <algorithm>

#include "app/page/StartRequest.h"

namespace morvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Group numbers go by their low 8 bits.
constexpr unsigned GroupModulus = 256;

// The number's sign and digits, without the spaces around it.
struct TWholeNumber {
  bool negative = false;
  std::string_view digits;  // empty when the text is no whole number
};

TWholeNumber ReadWholeNumber(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  TWholeNumber number;
  number.negative = text.starts_with('-');
  if (number.negative || text.starts_with('+')) text.remove_prefix(1);
  if (std::all_of(text.begin(), text.end(), IsDigit)) number.digits = text;
  return number;
}

}  // namespace

bool IsWholeNumber(std::string_view text) { return !ReadWholeNumber(text).digits.empty(); }

std::uint8_t GroupNumberOf(std::string_view text) {
  const TWholeNumber number = ReadWholeNumber(text);
  // Digit by digit modulo 256, so a number of any length has its low 8 bits
  // without overflowing anything; a negative number is taken as two's
  // complement, as the spin box's integer would be.
  unsigned low = 0;
  for (char digit : number.digits)
    low = (low * 10 + static_cast<unsigned>(digit - '0')) % GroupModulus;
  return static_cast<std::uint8_t>(number.negative ? (GroupModulus - low) % GroupModulus : low);
}

}  // namespace morvane
