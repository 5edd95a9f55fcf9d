// Normalises two addresses and resolves a reference against each; every
// normal address is normalised again and read back by libcurl's URL parser.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/crawl/Address.h"
#include "app/text/AsciiCase.h"
#include "fuzz/ParserHarness.h"

namespace morvane::fuzz {

namespace {

struct TParts {
  std::string_view first, second, reference;
};

[[noreturn]] void Fail(std::string_view what, const TParts& input, std::string_view detail) {
  FailParser("address", what, {input.first, input.second, input.reference, detail});
}

struct TUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string owned = text;
  curl_free(text);
  return owned;
}

bool Same(const std::optional<TAddress>& a, const std::optional<TAddress>& b) {
  if (!a || !b) return !a && !b;
  return a->text == b->text && a->origin == b->origin && a->PathAndQuery() == b->PathAndQuery();
}

// The value of an upper-case hex digit, or -1.
int UpperHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The bytes of a normal path and query: visible ASCII but for those no
// address holds as they are, and escapes in upper case of the octets that
// have to be escaped.
bool NormalPathBytes(std::string_view path) {
  constexpr std::string_view Never = "\"<>\\^`{|}#";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c <= 0x20 || c >= 0x7F || Never.find(static_cast<char>(c)) != std::string_view::npos)
      return false;
    if (c != '%') continue;
    if (i + 2 >= path.size() || UpperHex(path[i + 1]) < 0 || UpperHex(path[i + 2]) < 0)
      return false;
    if (IsUnreserved(
            static_cast<unsigned char>(UpperHex(path[i + 1]) * 16 + UpperHex(path[i + 2]))))
      return false;
    i += 2;
  }
  return true;
}

// A normal address: normalised again it stays, libcurl reads it back into
// the origin and the path it names, and its bytes are those of the form.
void CheckNormal(const TAddress& address, const TParts& input) {
  if (address.text.size() > MostAddressBytes) Fail("past MostAddressBytes", input, address.text);
  if (!Same(NormalAddress(address.text), address))
    Fail("normalised twice, another address", input, address.text);
  const std::unique_ptr<CURLU, TUrlCleanup> url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, address.text.c_str(), 0) != CURLUE_OK)
    Fail("a normal address libcurl does not parse", input, address.text);
  const std::optional<std::string> scheme = Part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = Part(url.get(), CURLUPART_HOST);
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host)
    Fail("a normal address without an http scheme or a host", input, address.text);
  if (*host != AsciiLowered(*host)) Fail("a host not in lower case", input, address.text);
  if (Part(url.get(), CURLUPART_ZONEID))
    Fail("a normal address with an IPv6 zone", input, address.text);
  const std::optional<std::string> port = Part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  const std::optional<std::string> path = Part(url.get(), CURLUPART_PATH);
  const std::optional<std::string> query = Part(url.get(), CURLUPART_QUERY);
  const std::string origin = *scheme + "://" + *host + (port ? ":" + *port : "");
  const std::string path_and_query = path.value_or("") + (query ? "?" + *query : "");
  if (origin != address.origin || path_and_query != address.PathAndQuery())
    Fail("parsed back, another origin or path", input,
         address.text + " read as " + origin + " and " + path_and_query);
  // libcurl writes an empty query without its '?', which the normal form keeps.
  std::string written = Part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT).value_or("");
  if (query && query->empty() && !written.ends_with('?')) written += '?';
  if (written != address.text) Fail("written back, another address", input, address.text);
  if (!address.PathAndQuery().starts_with('/') || !NormalPathBytes(address.PathAndQuery()))
    Fail("a path that is not in normal form", input, address.text);
}

std::optional<TAddress> Normal(std::string_view text, const TParts& input) {
  std::optional<TAddress> address = NormalAddress(text);
  if (address) CheckNormal(*address, input);
  return address;
}

// A reference that names its own http or https scheme and host, and that
// nothing in it changes before it is read (no blanks, tabs, line breaks or
// backslashes).
bool AbsoluteAsWritten(std::string_view reference) {
  const std::string lowered = AsciiLowered(reference.substr(0, 8));
  if (!lowered.starts_with("http://") && !lowered.starts_with("https://")) return false;
  return std::none_of(reference.begin(), reference.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == '\\' || c == 0x7F;
  });
}

}  // namespace

void FuzzAddress(Bytes input) {
  const std::vector<std::string_view> split = SplitAtZeros(InputText(input), 3);
  const TParts parts{split[0], split[1], split[2]};
  const std::optional<TAddress> first = Normal(parts.first, parts);
  const std::optional<TAddress> second = Normal(parts.second, parts);
  if (!second) return;
  const TResolver resolver(*second);
  const std::optional<TAddress> resolved = resolver.Resolve(parts.reference);
  if (resolved) CheckNormal(*resolved, parts);
  if (AbsoluteAsWritten(parts.reference) && !Same(resolved, NormalAddress(parts.reference)))
    Fail("an absolute reference resolved to another address", parts,
         resolved ? resolved->text : "");
  // A cache filled by the first base first: what it gives for the second
  // must be what the second gives by itself.
  TResolutionCache cache;
  if (first) TResolver(*first).Resolve(parts.reference, &cache);
  const std::optional<TAddress> cached = resolver.Resolve(parts.reference, &cache);
  if (!Same(cached, resolved))
    Fail("another resolution through the cache", parts, cached ? cached->text : "(none)");
}

}  // namespace morvane::fuzz
