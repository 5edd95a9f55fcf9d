// How downloads introduce themselves: the User-Agent and the headers a
// person adds, checked before they reach libcurl, whose header lines must
// not be split or run together by what a person typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// "Morvane2/1.0.0": the product and its version, as a crawler names itself
// (RFC 9110, 10.1.5). robots.txt groups are chosen by the product token
// alone (Robots.h), whatever the User-Agent says.
std::string DefaultUserAgent();

// A header or a User-Agent longer than this is refused: servers commonly
// refuse a header line past 8 KiB.
inline constexpr std::size_t MostHeaderBytes = 8 * 1024;

// Why "Name: value" cannot be sent as a header, or "" when it can: the name
// a token of RFC 9110, a colon, the value free of line breaks and of other
// controls than tab.
std::string HeaderProblem(std::string_view header);
// Why a User-Agent cannot be sent, or "" when it can ("" itself sends none).
std::string AgentProblem(std::string_view agent);

// A header that HeaderProblem allows as libcurl takes it: "Name: value", or
// "Name;" for an empty value (libcurl reads "Name:" as "send no such header").
std::string CurlHeader(std::string_view header);

}  // namespace morvane
