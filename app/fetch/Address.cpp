// IDNA hosts through libidn2; the rest of the address is cut by hand, as
// little as the check and the download need.
#include "app/fetch/Address.h"

#include <curl/curl.h>
#include <idn2.h>

#include <algorithm>
#include <memory>

#include "app/text/AsciiCase.h"
#include "app/text/Trimmed.h"

namespace morvane {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, " \t\r\n\f"); }

// Where the text after "scheme://" begins, or 0 when no scheme is named.
std::size_t AfterScheme(std::string_view address) {
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos || colon == 0) return 0;
  const bool scheme = std::all_of(address.begin(), address.begin() + colon, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
  return scheme ? colon + 3 : 0;
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += '%';
      out += Hex[byte >> 4];
      out += Hex[byte & 0x0F];
    }
  }
  return out;
}

struct TUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TIdnFree {
  void operator()(char* text) const { idn2_free(text); }
};

}  // namespace

std::string IdnaHost(const std::string& host) {
  char* ascii = nullptr;
  int code = idn2_to_ascii_8z(host.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Some names are valid only under the older rules, as browsers still allow.
  if (code == IDN2_DISALLOWED)
    code = idn2_to_ascii_8z(host.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
  const std::unique_ptr<char, TIdnFree> owned(ascii);
  return code == IDN2_OK && ascii ? std::string(ascii) : std::string();
}

std::string WithScheme(std::string_view address) {
  if (AfterScheme(address) != 0) return std::string(address);
  return "http://" + std::string(address);
}

std::string AddressForRequest(std::string_view typed) {
  const std::string_view address = Trimmed(typed);
  if (IsAscii(address)) return std::string(address);

  const std::size_t host_start = AfterScheme(address);
  const std::size_t authority_end =
      std::min(address.find_first_of("/?#", host_start), address.size());
  std::string_view authority = address.substr(host_start, authority_end - host_start);
  // user:password@ before the host, :port after it
  const std::size_t at = authority.rfind('@');
  const std::size_t host_from = at == std::string_view::npos ? 0 : at + 1;
  const std::size_t port = authority.find(':', host_from);
  const std::string_view host = authority.substr(
      host_from, (port == std::string_view::npos ? authority.size() : port) - host_from);

  std::string result(address.substr(0, host_start));
  if (host_start == 0 && !IsAscii(host)) result = "http://";
  result += PercentEncoded(authority.substr(0, host_from));
  const std::string idna = IsAscii(host) ? std::string(host) : IdnaHost(std::string(host));
  result += idna.empty() ? std::string(host) : idna;
  result += PercentEncoded(authority.substr(host_from + host.size()));
  result += PercentEncoded(address.substr(authority_end));
  return result;
}

std::string HostOf(std::string_view address) {
  const std::unique_ptr<CURLU, TUrlCleanup> url(curl_url());
  char* host = nullptr;
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
    return "";
  std::string text(host);
  curl_free(host);
  return text;
}

std::string OriginOf(std::string_view address) {
  const std::unique_ptr<CURLU, TUrlCleanup> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK)
    return "";
  std::string origin;
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) {
      origin += AsciiLowered(text);
      origin += ' ';
      curl_free(text);
    }
  }
  return origin;
}

const std::string_view AddressRefusedReason =
    "An address begins with http://, https://, ftp:// or www. and names a site with a dot in "
    "its name, localhost or an IP address";

}  // namespace morvane
