// Proxies: the address given by hand read with libcurl's URL parser, and the
// environment read as libcurl reads it (lib/url.c and lib/noproxy.c of
// libcurl 7.88), so that a failure names the proxy libcurl went through.
// libcurl itself reads the environment for the download: only the naming is
// ours.
#include "app/fetch/Proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "app/text/AsciiCase.h"
#include "app/fetch/Download.h"

namespace morvane {

namespace {

struct TUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlCleanup>;

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return "";
  std::string copy(text);
  curl_free(text);
  return copy;
}

// A proxy's address as text, parsed; null when it is none.
TUrl ParsedProxy(std::string_view text) {
  std::string address(text);
  if (address.find("://") == std::string::npos) address = "http://" + address;
  TUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                  CURLUE_OK)
    return nullptr;
  return url;
}

// scheme://host[:port] of a parsed proxy, without user name or password.
std::string NamedProxy(CURLU* url) {
  std::string name =
      AsciiLowered(UrlPart(url, CURLUPART_SCHEME)) + "://" + AsciiLowered(UrlPart(url, CURLUPART_HOST));
  if (const std::string port = UrlPart(url, CURLUPART_PORT); !port.empty()) name += ":" + port;
  return name;
}

// What an environment variable says, as curl_getenv gives it: nullopt when
// it is not set, "" when it is set empty.
std::optional<std::string> Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// The proxy the variables name for scheme: <scheme>_proxy, then its upper
// case (never HTTP_PROXY, which a CGI server sets from a request's
// header), then all_proxy and ALL_PROXY.
std::string EnvironmentProxy(const std::string& scheme) {
  const std::string own = scheme + "_proxy";
  std::optional<std::string> value = Variable(own);
  if (!value && own != "http_proxy") {
    std::string upper = own;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    value = Variable(upper);
  }
  if (!value) value = Variable("all_proxy");
  if (!value) value = Variable("ALL_PROXY");
  return value.value_or("");
}

// An address of IPv4 or IPv6 as bytes; nullopt when text is no such address.
struct TIp {
  int family = AF_INET;
  std::array<unsigned char, 16> bytes{};
};
std::optional<TIp> IpOf(const std::string& text) {
  TIp ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes.data()) == 1) return ip;
  ip.family = AF_INET6;
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

// Whether host is within the entry, an IP address with "/bits" or without.
bool IpWithin(const TIp& host, std::string_view entry) {
  const std::size_t slash = entry.find('/');
  const std::optional<TIp> net = IpOf(std::string(entry.substr(0, slash)));
  if (!net || net->family != host.family) return false;
  const int width = host.family == AF_INET ? 32 : 128;
  int bits = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    bits = std::min(std::atoi(std::string(digits).c_str()), width);
  }
  for (int bit = 0; bit < bits; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((host.bytes[bit / 8] & mask) != (net->bytes[bit / 8] & mask)) return false;
  }
  return true;
}

std::string_view WithoutTrailingDot(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  return name;
}

// Whether no_proxy's list exempts host: "*" exempts every host; an entry
// exempts a name and the names below it, and an IP address or a range of
// them.
bool Exempt(std::string host, std::string_view list) {
  if (list.empty()) return false;
  if (list == "*") return true;
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::optional<TIp> ip = IpOf(host);
  const std::string_view name = WithoutTrailingDot(host);
  constexpr std::string_view Separators = ", \t";
  while (!list.empty()) {
    const std::size_t end = std::min(list.find_first_of(Separators), list.size());
    std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (entry.empty()) continue;
    if (ip) {
      std::string unbracketed(entry);
      std::erase_if(unbracketed, [](char c) { return c == '[' || c == ']'; });
      if (IpWithin(*ip, unbracketed)) return true;
      continue;
    }
    if (entry.starts_with('.')) entry.remove_prefix(1);
    entry = WithoutTrailingDot(entry);
    if (entry.empty()) continue;
    if (EqualsAsciiNoCase(name, entry)) return true;
    if (name.size() > entry.size() && name[name.size() - entry.size() - 1] == '.' &&
        EqualsAsciiNoCase(name.substr(name.size() - entry.size()), entry))
      return true;
  }
  return false;
}

std::string ExemptList() {
  if (std::optional<std::string> list = Variable("no_proxy")) return *list;
  return Variable("NO_PROXY").value_or("");
}

// The proxy a variable names, without its credentials; the variable's text
// with anything before an '@' cut when libcurl could not parse it either.
std::string NamedVariable(const std::string& value) {
  if (const TUrl url = ParsedProxy(value)) return NamedProxy(url.get());
  const std::size_t at = value.rfind('@');
  return at == std::string::npos ? value : value.substr(at + 1);
}

std::string Joined(std::string_view words, std::string_view detail) {
  std::string text(words);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

std::string TheProxy(std::string_view proxy) {
  return proxy.empty() ? std::string("The proxy") : "The proxy " + std::string(proxy);
}

}  // namespace

TProxyParse ParseProxy(std::string_view text) {
  TProxyParse parsed;
  const auto refuse = [&](std::string why) {
    parsed.problem = std::move(why);
    return parsed;
  };
  if (text.empty()) return refuse("a proxy needs an address");
  const TUrl url = ParsedProxy(text);
  if (!url) return refuse("'" + NamedVariable(std::string(text)) + "' is no proxy address");
  const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  if (std::find(std::begin(ProxySchemes), std::end(ProxySchemes), scheme) == std::end(ProxySchemes))
    return refuse("a proxy is http://, https:// or socks5h://, not " + scheme + "://");
  if (UrlPart(url.get(), CURLUPART_HOST).empty()) return refuse("a proxy needs a host");
  const std::string path = UrlPart(url.get(), CURLUPART_PATH);
  if ((!path.empty() && path != "/") || !UrlPart(url.get(), CURLUPART_QUERY).empty() ||
      !UrlPart(url.get(), CURLUPART_FRAGMENT).empty())
    return refuse("a proxy address is scheme://host:port, with no path");
  parsed.settings.kind = TProxySettings::TKind::Given;
  parsed.settings.address = NamedProxy(url.get());
  parsed.settings.user = UrlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  parsed.settings.password = UrlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  return parsed;
}

std::string ProxyFor(const TProxySettings& settings, std::string_view address) {
  switch (settings.kind) {
    case TProxySettings::TKind::None:
      return "";
    case TProxySettings::TKind::Given:
      return settings.address;
    case TProxySettings::TKind::Environment:
      break;
  }
  TUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(),
                           CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return "";
  const std::string proxy = EnvironmentProxy(AsciiLowered(UrlPart(url.get(), CURLUPART_SCHEME)));
  if (proxy.empty() || Exempt(UrlPart(url.get(), CURLUPART_HOST), ExemptList())) return "";
  return NamedVariable(proxy);
}

void ApplyProxy(CURL* handle, const TProxySettings& settings) {
  switch (settings.kind) {
    case TProxySettings::TKind::Environment:
      break;  // libcurl reads the variables for each address
    case TProxySettings::TKind::None:
      curl_easy_setopt(handle, CURLOPT_PROXY, "");
      break;
    case TProxySettings::TKind::Given:
      curl_easy_setopt(handle, CURLOPT_PROXY, settings.address.c_str());
      // Every server, whatever no_proxy says.
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
      if (!settings.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, settings.password.c_str());
      }
      break;
  }
}

std::optional<std::string> ProxyFailure(CURL* handle, CURLcode code, std::string_view proxy,
                                        std::string_view error_text) {
  long connect_code = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (code != CURLE_OK && connect_code >= 300) return ProxyRefusal(connect_code, proxy);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Joined(TheProxy(proxy) + " could not be found", error_text);
    case CURLE_PROXY:
      return Joined(TheProxy(proxy) + " failed", error_text);
    case CURLE_COULDNT_CONNECT:
      if (proxy.empty()) return std::nullopt;
      return Joined(TheProxy(proxy) + " could not be reached", error_text);
    case CURLE_OPERATION_TIMEDOUT: {
      // Timed out before a connection was made: to the proxy, which is all
      // that a download through one connects to.
      double connected = 0;
      curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME, &connected);
      if (proxy.empty() || connected > 0) return std::nullopt;
      return Joined(TheProxy(proxy) + " could not be reached", error_text);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ProxyRefusal(long status, std::string_view proxy) {
  if (status == 407)
    return TheProxy(proxy) + " asks for a user name and password (" + StatusText(status) + ")";
  if (status >= 300)
    return TheProxy(proxy) + " opened no tunnel to the server (" + StatusText(status) + ")";
  return std::nullopt;
}

}  // namespace morvane
