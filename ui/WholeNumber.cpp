/*
 * Adds a 64-bit integer to a decimal number held as text, digit by digit, so the number's length
 * is not bound by an integer type. AddToWholeNumber() turns both operands into a sign and a
 * magnitude, Add() picks addition or subtraction by the signs, and Text() writes the result.
 * Magnitudes carry no leading zeros on the way, which the comparison relies on.
 */
#include "ui/WholeNumber.h"

#include <algorithm>

namespace morvane {
namespace {

// A signed whole number as a sign and the decimal digits of its magnitude,
// the magnitude without leading zeros ("" for zero).
struct TWhole {
  bool negative = false;
  std::string digits;
};

std::string WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(digits.substr(first));
}

TWhole Parse(std::string_view text) {
  // Text that is no whole number counts as zero, so "12a" plus 5 gives "5".
  if (!IsWholeNumberText(text)) return {};
  TWhole whole;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    whole.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  whole.digits = WithoutLeadingZeros(text);
  // Zero has one form, without a sign, so "-0" is read just as "0" is.
  if (whole.digits.empty()) whole.negative = false;
  return whole;
}

TWhole FromInteger(std::int64_t value) {
  TWhole whole;
  whole.negative = value < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  std::uint64_t magnitude =
      whole.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  whole.digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
  return whole;
}

// Compares two magnitudes: negative, zero or positive like strcmp.
int CompareMagnitudes(const std::string& a, const std::string& b) {
  // The longer magnitude is the larger only because leading zeros are gone; at equal length,
  // character order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  // A carry left after the last digits gets a round of its own: 95 + 7 gives 2, 0, then 1,
  // reversed to "102".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int digit = carry;
    if (i < a.size()) digit += a[a.size() - 1 - i] - '0';
    if (i < b.size()) digit += b[b.size() - 1 - i] - '0';
    sum.push_back(static_cast<char>('0' + digit % 10));
    carry = digit / 10;
  }
  std::reverse(sum.begin(), sum.end());
  return sum;
}

// larger - smaller, where larger is at least smaller.
std::string SubtractMagnitudes(const std::string& larger, const std::string& smaller) {
  std::string difference;
  int borrow = 0;
  for (std::size_t i = 0; i < larger.size(); ++i) {
    int digit = larger[larger.size() - 1 - i] - '0' - borrow;
    if (i < smaller.size()) digit -= smaller[smaller.size() - 1 - i] - '0';
    // For 102 - 7, 2 - 7 borrows and leaves 5, 0 - 1 borrows and leaves 9, and 1 - 1 leaves 0;
    // "095" is then stripped to "95".
    borrow = digit < 0 ? 1 : 0;
    difference.push_back(static_cast<char>('0' + digit + 10 * borrow));
  }
  std::reverse(difference.begin(), difference.end());
  return WithoutLeadingZeros(difference);
}

TWhole Add(const TWhole& a, const TWhole& b) {
  if (a.negative == b.negative) return {a.negative, AddMagnitudes(a.digits, b.digits)};
  // With unlike signs the larger magnitude gives the sign: -5 + 3 becomes -(5 - 3), or -2.
  const int order = CompareMagnitudes(a.digits, b.digits);
  if (order == 0) return {};
  if (order > 0) return {a.negative, SubtractMagnitudes(a.digits, b.digits)};
  return {b.negative, SubtractMagnitudes(b.digits, a.digits)};
}

std::string Text(const TWhole& whole) {
  if (whole.digits.empty()) return "0";
  return whole.negative ? "-" + whole.digits : whole.digits;
}

}  // namespace

bool IsWholeNumberText(std::string_view text) {
  // An empty text or a lone sign passes as well, and Parse() reads it as zero.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string AddToWholeNumber(std::string_view text, std::int64_t delta) {
  return Text(Add(Parse(text), FromInteger(delta)));
}

}  // namespace morvane
