// Percent-encoding's two halves, for addresses and robots.txt rules alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The octet that an escape "%XY" at text[at] stands for, or -1 when there is
// no escape there.
inline int EscapedOctet(std::string_view text, std::size_t at) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int high = hex(text[at + 1]);
  const int low = hex(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// "%XY" with upper-case digits.
inline void AppendEscape(std::string& out, unsigned char octet) {
  constexpr std::string_view Hex = "0123456789ABCDEF";
  out += '%';
  out += Hex[octet >> 4];
  out += Hex[octet & 0xF];
}

}  // namespace morvane
