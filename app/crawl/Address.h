// Addresses as a crawl keeps them: resolved against the page they were found
// on, normalised so that one page has one spelling, and held to the crawl's
// scope. libcurl's URL API parses and resolves; see Links.h for where the
// references come from.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

typedef struct Curl_URL CURLU;

namespace morvane {

// Longer addresses are dropped: no server takes them, and a page could
// otherwise fill the seen set with a few huge ones.
inline constexpr std::size_t MostAddressBytes = 16 * 1024;

// Why an address past MostAddressBytes is refused: "The address is longer
// than 16384 bytes".
std::string OverlongAddressReason();

// An http or https address in normal form: scheme and host in lower case
// (a host that is not ASCII in its IDNA form), no default port, the path's
// dot segments removed, percent-encoding normalised (escapes of unreserved
// characters decoded, the others in upper case, spaces, controls and
// non-ASCII bytes escaped), no fragment. Two spellings of one page have one
// normal form.
struct TAddress {
  std::string text;    // the whole address
  std::string origin;  // "scheme://host[:port]", without any user name

  // From the first '/' after the host on ("" for none), a part of text: a
  // page's links are held once.
  std::string_view PathAndQuery() const;
};

// The normal form of an absolute http or https address, or nullopt when the
// text is none (another scheme, a bad host or port, past MostAddressBytes).
std::optional<TAddress> NormalAddress(std::string_view address);

// Why NormalAddress gives nothing for address: OverlongAddressReason when it
// is past the bound as written or in normal form, else that it is no http or
// https address.
std::string NotNormalReason(std::string_view address);

// The site an address belongs to, as politeness counts it: --per-host and
// --delay hold for all the addresses of one site, and morvane2-spread gives
// each site to one job. It is the host name in lower case (in its IDNA form
// when the address was made ready for the request), without scheme, port or
// user: http and https of one host, and its other ports, are one server to
// spare. "" for an address without a host.
std::string SiteOf(std::string_view address);

// Resolutions made before, so that the links many pages share (a site's
// menus, its contents) go through libcurl once; one for a run, which its
// workers use at once. It is kept in parts, each under a lock of its own,
// so that the workers seldom wait for one another. A part past its share
// of MostEntries or MostBytes starts afresh, so the memory stays bounded;
// a key longer than MostKeyBytes is not kept at all, since so long a link is
// seldom one that many pages share.
class TResolutionCache {
 public:
  static constexpr std::size_t MostEntries = 16 * 1024;
  static constexpr std::size_t MostBytes = 8 << 20;
  static constexpr std::size_t MostKeyBytes = 1024;

  // The resolution kept for key, or else resolve's, which is then kept;
  // resolve runs outside the lock.
  std::optional<TAddress> Resolution(std::string key,
                                     const std::function<std::optional<TAddress>()>& resolve);

 private:
  static constexpr std::size_t Parts = 16;
  struct TPart {
    std::mutex mutex;
    std::unordered_map<std::string, std::optional<TAddress>> known;  // under mutex
    std::size_t bytes = 0;  // of the texts in known
  };
  std::array<TPart, Parts> parts_;
};

// Resolves references (an href, a src) against one base address, as a
// browser does: surrounding spaces and controls cut, tabs and line breaks
// dropped, a backslash read as a slash, the fragment dropped.
class TResolver {
 public:
  explicit TResolver(const TAddress& base);
  ~TResolver();
  TResolver(const TResolver&) = delete;
  TResolver& operator=(const TResolver&) = delete;

  // The reference as a normal http or https address, or nullopt when it
  // leads elsewhere (javascript:, mailto:, ftp:) or is no address. With a
  // cache, a resolution made before against any base that gives the same
  // answer is taken from it (see Address.cpp for which bases those are).
  std::optional<TAddress> Resolve(std::string_view reference,
                                  TResolutionCache* cache = nullptr) const;

 private:
  std::optional<TAddress> ResolvePrepared(const std::string& prepared) const;

  TAddress base_address_;
  CURLU* base_;
};

// Which addresses a crawl follows.
enum class ScopeKind {
  Host,    // the same scheme, host and port as the start
  Prefix,  // and below the directory of the start's path
};

class TScope {
 public:
  TScope(ScopeKind kind, const TAddress& start);
  bool Contains(const TAddress& address) const;
  // The origin of every address it contains.
  const std::string& Origin() const { return origin_; }

 private:
  std::string origin_;
  std::string directory_;  // the path must start with it; "/" for Host
};

}  // namespace morvane
