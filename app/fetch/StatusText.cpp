// The reason phrases of the HTTP status codes that RFC 9110 defines, for a
// person who reads "HTTP 404" better as "HTTP 404 Not Found". HTTP/2 answers
// carry no phrase, so it cannot be taken from the answer.
#include "app/fetch/Download.h"
#include "app/fetch/StatusTable.h"

namespace morvane {

namespace {

// Sorted by code, for the binary search.
constexpr TStatusWords Phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {429, "Too Many Requests"},  // RFC 6585
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},  // RFC 6585
};

}  // namespace

std::string StatusText(long status) {
  std::string text = "HTTP " + std::to_string(status);
  if (const std::optional<std::string_view> phrase = WordsOfStatus(Phrases, status)) {
    text += ' ';
    text += *phrase;
  }
  return text;
}

}  // namespace morvane
