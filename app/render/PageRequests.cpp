/*
 * Translates between the browser protocol's JSON and the download's own types, in both directions.
 * A paused request goes through PartsOfPaused, which checks the method, decodes the body and sorts
 * the headers; a finished answer goes through Fulfilment, or FailureReason where that gives
 * nullopt. Cookie names tie the two directions together: names that CookiesSet reads from an
 * answer can be added to a TBrowserJarNames, and PartsOfPaused drops cookies of the names held
 * there. That set is the one shared state and has its own lock; the free functions otherwise work
 * on their arguments.
 */
#include "app/render/PageRequests.h"

#include <algorithm>
#include <array>

#include "app/text/AsciiCase.h"
#include "app/fetch/Identity.h"

namespace morvane {

namespace {

using TJson = TDevTools::TJson;

// The browser's headers that our download sets itself, or that belong to
// one connection rather than to the request.
constexpr std::array<std::string_view, 14> OwnRequestHeaders = {
    "host",       "connection", "keep-alive", "proxy-connection", "proxy-authorization",
    "te",         "trailer",    "transfer-encoding", "upgrade",   "content-length",
    "accept-encoding", "cookie", "user-agent", "expect"};

// The answer's headers that say how it travelled, which the browser is not
// given: it gets the body decoded, whole.
constexpr std::array<std::string_view, 6> TravelHeaders = {
    "content-encoding", "content-length", "transfer-encoding", "connection", "keep-alive",
    "proxy-connection"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view listed) { return EqualsAsciiNoCase(listed, name); });
}

// The result is a view into text and must not outlive what text points to. For " a b " the first
// kept index is 1 and the last is 3, so the length is 3 + 1 - 1 = 3; once first is found, the
// search from the end cannot fail.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// RFC 9110's token: what a method or a header's name is made of.
bool IsToken(std::string_view text) {
  constexpr std::string_view Marks = "!#$%&'*+-.^_`|~";
  // Empty text needs its own test, since all_of holds for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           Marks.find(c) != std::string_view::npos;
  });
}

// The request's body: its pieces as bytes where the browser gives them so,
// else its text.
std::optional<std::string> BodyOf(const TJson& request) {
  if (const auto entries = request.find("postDataEntries"); entries != request.end() && entries->is_array()) {
    std::string body;
    for (const TJson& entry : *entries) {
      if (!entry.is_object() || !entry.contains("bytes")) continue;
      if (!entry["bytes"].is_string()) return std::nullopt;
      // Each piece is decoded by itself because it may end in "=" padding, which FromBase64
      // accepts only at the end of its text.
      std::optional<std::string> bytes = FromBase64(entry["bytes"].get<std::string>());
      if (!bytes) return std::nullopt;
      body += *bytes;
    }
    // An empty array ends here too, as an empty body, without a look at postData.
    return body;
  }
  return request.value("postData", std::string());
}

// The pairs of a Cookie header whose names are not among jar_names.
std::string BrowsersOwnCookies(std::string_view header, const TBrowserJarNames& jar_names) {
  std::string kept;
  while (!header.empty()) {
    // The last pair has no ";" after it: min turns npos into the header's size, and the same bound
    // below leaves the header empty, which ends the loop. With sid among jar_names, "a=1; sid=2"
    // gives "a=1".
    const std::size_t end = std::min(header.find(';'), header.size());
    const std::string_view pair = Trimmed(header.substr(0, end));
    header.remove_prefix(std::min(end + 1, header.size()));
    const std::string name(Trimmed(pair.substr(0, pair.find('='))));
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
    // control characters. A pair with a line break is dropped because it would split the Cookie
    // header.
    const bool plain = std::none_of(pair.begin(), pair.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (pair.empty() || !plain || jar_names.Has(name)) continue;
    if (!kept.empty()) kept += "; ";
    kept += pair;
  }
  return kept;
}

}  // namespace

void TBrowserJarNames::Add(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  // Clearing comes before the insert so that the new names survive it. The sum counts names
  // already held as well: 4000 kept and 100 added exceed 4096 and empty the set even if those 100
  // were known.
  if (names_.size() + names.size() > MostBrowserJarNames) names_.clear();
  names_.insert(names.begin(), names.end());
}

bool TBrowserJarNames::Has(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return names_.count(name) > 0;
}

TPausedParts PartsOfPaused(const TJson& request, const TBrowserJarNames& jar_names) {
  TPausedParts paused;
  TRequestParts parts;
  parts.method = request.value("method", std::string("GET"));
  // A space or line break in the method would change the request line it is written into.
  if (!IsToken(parts.method)) {
    paused.problem = "the method is no token";
    return paused;
  }
  std::optional<std::string> body = BodyOf(request);
  if (!body) {
    paused.problem = "the body could not be read";
    return paused;
  }
  parts.body = std::move(*body);
  if (const auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) continue;
      // This has to come before the test below, since "cookie" is itself among OwnRequestHeaders
      // and would be skipped unread.
      if (EqualsAsciiNoCase(name, "cookie")) parts.cookies = BrowsersOwnCookies(value.get<std::string>(), jar_names);
      if (Among(OwnRequestHeaders, name)) continue;
      std::string header = name + ": " + value.get<std::string>();
      // One that libcurl could not send as one line is left out.
      if (HeaderProblem(header).empty()) parts.headers.push_back(std::move(header));
    }
  }
  // Parts are set only once nothing can refuse the request any more, so the result holds either
  // parts or a problem.
  paused.parts = std::move(parts);
  return paused;
}

std::optional<TJson> Fulfilment(const TFetchedPage& answer) {
  // A part of a script or a style sheet is none: the browser is told the
  // connection closed, as it would see it.
  if (!answer.ok || answer.partial || answer.status < 100) return std::nullopt;
  TJson headers = TJson::array();
  for (const std::string& line : answer.headers) {
    const std::size_t colon = line.find(':');
    // A status line such as "HTTP/1.1 200 OK" has no colon and drops out here.
    if (colon == std::string::npos || colon == 0) continue;
    const std::string_view name = Trimmed(std::string_view(line).substr(0, colon));
    if (!IsToken(name) || Among(TravelHeaders, name)) continue;
    // An array of name and value pairs keeps repeated headers, such as two Set-Cookie lines, as
    // separate entries.
    headers.push_back({{"name", name}, {"value", Trimmed(std::string_view(line).substr(colon + 1))}});
  }
  return TJson{{"responseCode", answer.status}, {"responseHeaders", std::move(headers)},
               {"body", Base64(answer.body)}};
}

std::string_view FailureReason(const TFetchedPage& answer) {
  if (answer.ok) return "ConnectionClosed";  // it came only in part
  switch (answer.reason_code) {
    case TReasonCode::Dns:
      return "NameNotResolved";
    case TReasonCode::Connect:
      return "ConnectionRefused";
    case TReasonCode::Timeout:
      return "TimedOut";
    case TReasonCode::Tls:
    case TReasonCode::Proxy:
      return "ConnectionFailed";
    case TReasonCode::TooLarge:
      return "BlockedByClient";
    case TReasonCode::Cancelled:
      return "Aborted";
    default:
      return "Failed";
  }
}

std::vector<std::string> CookiesSet(const std::vector<std::string>& headers) {
  constexpr std::string_view SetCookie = "set-cookie:";
  std::vector<std::string> names;
  for (const std::string& line : headers) {
    if (!StartsWithAsciiNoCase(line, SetCookie)) continue;
    const std::string_view cookie = std::string_view(line).substr(SetCookie.size());
    // npos is the largest size, so min picks whichever mark comes first or is there at all: "flag;
    // Path=/" gives "flag".
    const std::string_view name = Trimmed(cookie.substr(0, std::min(cookie.find('='), cookie.find(';'))));
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

TJson BrowserCookies(const std::vector<TJarCookie>& cookies, std::string_view address) {
  TJson list = TJson::array();
  const std::string scheme(address.substr(0, address.find("://")));
  for (const TJarCookie& cookie : cookies) {
    // A browser takes a secure cookie only from a secure page.
    if (cookie.secure && scheme != "https") continue;
    TJson one = {{"name", cookie.name},       {"value", cookie.value},
                 {"path", cookie.path},       {"secure", cookie.secure},
                 {"httpOnly", cookie.http_only}};
    // A cookie of the host alone is set through an address of the host; a
    // domain's by its domain.
    if (cookie.subdomains)
      one["domain"] = "." + cookie.domain;
    else
      one["url"] = scheme + "://" + cookie.domain + "/";
    // Without expires the browser holds the cookie as a session cookie.
    if (cookie.expires > 0) one["expires"] = cookie.expires;
    list.push_back(std::move(one));
  }
  return list;
}

std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts stop bytes from 0x80 up from being sign-extended and overwriting the higher bits
    // of n.
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += {Digits[n >> 18], Digits[n >> 12 & 63], Digits[n >> 6 & 63], Digits[n & 63]};
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    // One or two bytes are left, placed at the top of the 24 bits as if zeros followed. "Ma" gives
    // n = 0x4D6100, whose digits 19, 22 and 4 are "TWE", and "=" stands for the missing third
    // byte.
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += Digits[n >> 18];
    text += Digits[n >> 12 & 63];
    text += left == 2 ? Digits[n >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only in the last group. In "AB=C" pad is 1, so the "=" at index 2 is still
    // looked up as a digit, gives -1 and the text is refused.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    unsigned n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const int value = j >= 4 - static_cast<std::size_t>(pad) ? 0 : digit(text[i + j]);
      if (value < 0) return std::nullopt;
      n = n << 6 | static_cast<unsigned>(value);
    }
    // Each "=" takes one byte off the group's three: "TWE=" has pad 1 and yields 0x4D and 0x61.
    bytes += static_cast<char>(n >> 16);
    if (pad < 2) bytes += static_cast<char>(n >> 8 & 0xff);
    if (pad < 1) bytes += static_cast<char>(n & 0xff);
  }
  return bytes;
}

}  // namespace morvane
