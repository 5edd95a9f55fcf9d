// Normal addresses: the reference is cleaned and its percent-encoding put in
// normal form first, so that libcurl's resolution removes every dot segment,
// escaped ones too; libcurl then resolves it and says what its parts are.
#include "app/crawl/Address.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/fetch/Address.h"
#include "app/text/AsciiCase.h"
#include "app/crawl/Escapes.h"

namespace morvane {

namespace {

// RFC 3986's unreserved characters: their escapes stand for themselves.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Bytes that stand in a path or query as they are; every other one is
// escaped (controls, space, non-ASCII, and the ASCII that no address may
// hold unescaped).
constexpr std::array<bool, 256> StandingBytes = [] {
  std::array<bool, 256> standing{};
  for (int c = 0x21; c < 0x7F; ++c) standing[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("\"<>\\^`{|}")) standing[static_cast<unsigned char>(c)] = false;
  return standing;
}();

bool MayStand(unsigned char c) { return StandingBytes[c]; }

// The path and query with their escapes in normal form.
std::string NormalEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const int octet = EscapedOctet(text, i); octet >= 0) {
      const auto byte = static_cast<unsigned char>(octet);
      if (IsUnreserved(byte))
        out += static_cast<char>(byte);
      else
        AppendEscape(out, byte);
      i += 2;
    } else if (c != '%' && MayStand(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The length of a leading "http:" or "https:", in any case, else 0: the
// schemes that libcurl surely reads as schemes. Another one may be none to
// it (too long, or not led by a letter), and the reference then a path.
std::size_t HttpSchemeLength(std::string_view reference) {
  if (StartsWithAsciiNoCase(reference, "http:")) return 5;
  if (StartsWithAsciiNoCase(reference, "https:")) return 6;
  return 0;
}

// Whether the reference names its own http or https host.
bool NamesHttpHost(std::string_view reference) {
  const std::size_t scheme = HttpSchemeLength(reference);
  return scheme > 0 && reference.substr(scheme, 2) == "//";
}

// Where the part after the host begins: the host is left for libcurl and
// IDNA to read, the rest has its escapes normalised.
std::size_t AuthorityEnd(std::string_view reference) {
  const std::size_t at = HttpSchemeLength(reference);
  if (reference.substr(at, 2) != "//") return at;
  return std::min(reference.find_first_of("/?", at + 2), reference.size());
}

// The reference as a browser reads an attribute's address: spaces and
// controls around it cut, tabs and line breaks inside dropped, backslashes
// read as slashes, no fragment, escapes in normal form.
std::string Prepared(std::string_view reference) {
  // Most references need none of that but the fragment cut.
  const std::string_view before_fragment = reference.substr(0, reference.find('#'));
  if (std::all_of(before_fragment.begin(), before_fragment.end(),
                  [](char c) { return MayStand(static_cast<unsigned char>(c)) && c != '%'; }))
    return std::string(before_fragment);
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!reference.empty() && is_blank(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && is_blank(reference.back())) reference.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(reference.size());
  for (char c : reference) {
    if (c == '#') break;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    cleaned += c == '\\' ? '/' : c;
  }
  const std::size_t rest = AuthorityEnd(cleaned);
  return cleaned.substr(0, rest) + NormalEscapes(std::string_view(cleaned).substr(rest));
}

struct TCurlText {
  void operator()(char* text) const { curl_free(text); }
};
using TText = std::unique_ptr<char, TCurlText>;

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  TText owned(text);
  return std::string(text);
}

// The host in lower case, in its IDNA form when it is not ASCII; nullopt
// when, an IPv6 address aside, it holds more than RFC 3986's unreserved
// characters. libcurl decodes a host's escapes after it has checked the
// host, so a '%', a control or a space may come of them; it would not read
// such a host again as it writes it (browsers refuse them too).
std::optional<std::string> NormalHost(std::string host) {
  if (std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::transform(host.begin(), host.end(), host.begin(), AsciiLower);
  } else {
    host = IdnaHost(host);
    if (host.empty()) return std::nullopt;
  }
  const auto unreserved = [](char c) { return IsUnreserved(static_cast<unsigned char>(c)); };
  if (!host.starts_with('[') && !std::all_of(host.begin(), host.end(), unreserved))
    return std::nullopt;
  return host;
}

struct TUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlCleanup>;

// The normal address that url holds, once parsed. libcurl writes it as
// scheme://[user@]host[:port]path[?query], so its parts are cut from that
// text rather than asked for one by one.
// host_changed, where given, tells whether the host was put in its normal
// form (lower case, IDNA) here.
std::optional<TAddress> Normalised(CURLU* url, std::size_t most_bytes = MostAddressBytes,
                                   bool* host_changed = nullptr) {
  const std::optional<std::string> scheme = Part(url, CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  const std::optional<std::string> raw_host = Part(url, CURLUPART_HOST);
  if (!raw_host || raw_host->empty()) return std::nullopt;
  // An IPv6 zone ("[fe80::1%25eth0]") names an interface of one machine, no
  // part of a page's address: browsers refuse it, and libcurl takes any
  // bytes in it, '@' and '%' too.
  if (raw_host->starts_with('[') && Part(url, CURLUPART_ZONEID)) return std::nullopt;
  const std::optional<std::string> host = NormalHost(*raw_host);
  if (!host || (*host != *raw_host && curl_url_set(url, CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK))
    return std::nullopt;
  if (host_changed) *host_changed = *host != *raw_host;
  std::optional<std::string> text = Part(url, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!text) return std::nullopt;
  // An empty query is kept (RFC 3986, 6.2.3: "page?" need not be "page"),
  // though libcurl writes the address without its "?".
  const std::optional<std::string> query = Part(url, CURLUPART_QUERY);
  if (query && query->empty() && !text->ends_with('?')) *text += '?';
  if (text->size() > most_bytes) return std::nullopt;
  const std::size_t authority = scheme->size() + 3;
  const std::size_t path = std::min(text->find('/', authority), text->size());
  const std::size_t at = text->rfind('@', path);
  const std::size_t host_start = at == std::string::npos || at < authority ? authority : at + 1;
  TAddress address;
  address.origin = *scheme + "://" + text->substr(host_start, path - host_start);
  address.text = std::move(*text);
  return address;
}

// Whether the host a prepared reference names, if any, holds an escape.
bool HostHasEscape(std::string_view prepared) {
  const std::string_view authority = prepared.substr(0, AuthorityEnd(prepared));
  return authority.substr(std::min(authority.rfind('@') + 1, authority.size())).find('%') !=
         std::string_view::npos;
}

std::optional<TAddress> ParsedOnto(TUrl url, const std::string& prepared) {
  // libcurl would read the reference only up to a zero byte.
  if (!url || prepared.find('\0') != std::string::npos) return std::nullopt;
  // An empty reference is the base itself, which libcurl would cut to its
  // folder.
  if (!prepared.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, prepared.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  bool host_changed = false;
  std::optional<TAddress> address = Normalised(url.get(), MostAddressBytes, &host_changed);
  // libcurl reads a host as an IP address only as it parses the address,
  // before it decodes the host's escapes, and a host is put in its normal
  // form after: "%38", and "\u325A" in its IDNA form, are "8" and "30",
  // which read as written are 0.0.0.8 and 0.0.0.30. Such a host is read
  // once more from the normal text.
  if (address && (host_changed || HostHasEscape(prepared))) {
    const TUrl again(curl_url());
    if (!again || curl_url_set(again.get(), CURLUPART_URL, address->text.c_str(), 0) != CURLUE_OK)
      return std::nullopt;
    address = Normalised(again.get());
  }
  return address;
}

// What of the base a prepared reference's resolution depends on (RFC 3986,
// 5.2): nothing when it names an http or https authority, the base's scheme
// for "//host", its scheme and authority for "/path", those and its
// directory for a relative path; only "" and "?query" (and a scheme with
// no authority, which browsers read in their own ways) need all of it.
std::string_view BaseContext(const TAddress& base, std::string_view prepared) {
  const std::string_view text = base.text;
  const std::size_t colon = prepared.find(':');
  const bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                          std::all_of(prepared.begin(), prepared.begin() + colon, IsSchemeChar);
  if (has_scheme) return NamesHttpHost(prepared) ? std::string_view() : text;
  const std::string_view path_and_query = base.PathAndQuery();
  const std::size_t path_start = text.size() - path_and_query.size();
  if (prepared.starts_with("//")) return text.substr(0, text.find(':') + 1);
  if (prepared.starts_with('/')) return text.substr(0, path_start);
  if (prepared.empty() || prepared.starts_with('?')) return text;
  const std::string_view path = path_and_query.substr(0, path_and_query.find('?'));
  return text.substr(0, path_start + path.rfind('/') + 1);
}

}  // namespace

std::string OverlongAddressReason() {
  return "The address is longer than " + std::to_string(MostAddressBytes) + " bytes";
}

// libcurl writes a normal address as scheme://[user@]host[:port]path[?query],
// and no user name of it holds an unescaped '/'.
std::string_view TAddress::PathAndQuery() const {
  const std::size_t authority = text.find("://");
  if (authority == std::string::npos) return {};
  const std::size_t path = text.find('/', authority + 3);
  return path == std::string::npos ? std::string_view() : std::string_view(text).substr(path);
}

std::optional<TAddress> NormalAddress(std::string_view address) {
  if (address.size() > MostAddressBytes) return std::nullopt;
  return ParsedOnto(TUrl(curl_url()), Prepared(address));
}

std::string NotNormalReason(std::string_view address) {
  if (address.size() > MostAddressBytes) return OverlongAddressReason();
  // Escaping can make an address up to three times as long.
  TUrl url(curl_url());
  if (url && curl_url_set(url.get(), CURLUPART_URL, Prepared(address).c_str(), 0) == CURLUE_OK &&
      Normalised(url.get(), 3 * MostAddressBytes))
    return OverlongAddressReason();
  return "Not an http or https address";
}

std::string SiteOf(std::string_view address) {
  const TUrl url(curl_url());
  std::string host;
  char* text = nullptr;
  if (url && curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(),
                          CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(url.get(), CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
    host = text;
    curl_free(text);
  }
  std::transform(host.begin(), host.end(), host.begin(), AsciiLower);
  return host;
}

TResolver::TResolver(const TAddress& base) : base_address_(base), base_(curl_url()) {
  if (base_ && curl_url_set(base_, CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(base_);
    base_ = nullptr;
  }
}

TResolver::~TResolver() { curl_url_cleanup(base_); }

std::optional<TAddress> TResolver::Resolve(std::string_view reference,
                                           TResolutionCache* cache) const {
  if (!base_ || reference.size() > MostAddressBytes) return std::nullopt;
  const std::string prepared = Prepared(reference);
  if (!cache) return ResolvePrepared(prepared);
  const std::string_view context = BaseContext(base_address_, prepared);
  std::string key = std::to_string(context.size()) + ':';
  key += context;
  key += prepared;
  return cache->Resolution(std::move(key), [&] { return ResolvePrepared(prepared); });
}

std::optional<TAddress> TResolver::ResolvePrepared(const std::string& prepared) const {
  return ParsedOnto(TUrl(curl_url_dup(base_)), prepared);
}

std::optional<TAddress> TResolutionCache::Resolution(
    std::string key, const std::function<std::optional<TAddress>()>& resolve) {
  if (key.size() > MostKeyBytes) return resolve();
  TPart& part = parts_[std::hash<std::string>()(key) % Parts];
  {
    std::lock_guard lock(part.mutex);
    if (const auto known = part.known.find(key); known != part.known.end()) return known->second;
  }
  std::optional<TAddress> address = resolve();
  const std::size_t bytes = key.size() + (address ? address->text.size() + address->origin.size() : 0);
  std::lock_guard lock(part.mutex);
  if (part.known.size() >= MostEntries / Parts || part.bytes + bytes > MostBytes / Parts) {
    part.known.clear();
    part.bytes = 0;
  }
  if (part.known.emplace(std::move(key), address).second) part.bytes += bytes;
  return address;
}

TScope::TScope(ScopeKind kind, const TAddress& start) : origin_(start.origin), directory_("/") {
  if (kind == ScopeKind::Prefix) {
    const std::string_view path_and_query = start.PathAndQuery();
    const std::string_view path = path_and_query.substr(0, path_and_query.find('?'));
    directory_ = path.substr(0, path.rfind('/') + 1);
  }
}

bool TScope::Contains(const TAddress& address) const {
  return address.origin == origin_ && address.PathAndQuery().starts_with(directory_);
}

}  // namespace morvane
