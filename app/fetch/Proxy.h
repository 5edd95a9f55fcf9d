// Which proxy a download goes through: none, the one the environment names
// for its scheme (as libcurl reads http_proxy, https_proxy, all_proxy and
// no_proxy), or one given by hand. See EasyTransfer.cpp for where libcurl is
// told, and ProxyFailure for the reasons that name the proxy. A proxy's user
// name and password never appear in an address this file gives out.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct TProxySettings {
  enum class TKind {
    Environment,  // the variables curl reads (the default, as every curl tool has it)
    None,         // straight to every server, whatever the variables say
    Given,        // through address, for every server
  };
  TKind kind = TKind::Environment;
  std::string address;  // Given: scheme://host:port, without user name or password
  std::string user;     // Given: "" = none; as typed, not percent-encoded
  std::string password;
};

// The schemes a proxy may have: libcurl speaks each to its proxy.
inline constexpr std::string_view ProxySchemes[] = {"http", "https", "socks5h"};

// A proxy as scheme://[user[:password]@]host[:port] (http, https or socks5h;
// with no scheme, http) read into settings of kind Given, or why it cannot
// be ("" for problem when it can).
struct TProxyParse {
  TProxySettings settings;
  std::string problem;
};
TProxyParse ParseProxy(std::string_view text);

// The proxy that a download of address goes through, as scheme://host:port
// (no credentials); "" for none.
std::string ProxyFor(const TProxySettings& settings, std::string_view address);

// Sets the handle's proxy options for the settings.
void ApplyProxy(CURL* handle, const TProxySettings& settings);

// Why a download through proxy (as ProxyFor names it; "" for none) ended
// with code, in words that name the proxy, or nullopt when the failure is
// not the proxy's. The handle gives libcurl's own details.
std::optional<std::string> ProxyFailure(CURL* handle, CURLcode code, std::string_view proxy,
                                        std::string_view error_text);

// Why the proxy would not take a download further, from the status it
// answered with (to a tunnel's CONNECT, or 407 to a plain request, which
// asks for the proxy's own credentials); nullopt below 300.
std::optional<std::string> ProxyRefusal(long status, std::string_view proxy);

}  // namespace morvane
