// What a page in the browser may fetch: the requests its scripts need, on
// the web only, and no navigation that the mode's rules refuse. Pictures,
// fonts and media are never fetched, so that rendering costs what the
// scripts need.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// For an address a page navigates to (its main frame, or a frame in it):
// why the mode refuses it, or nullopt when it may be followed. Called on
// the browser connection's thread.
using TNavigationRule = std::function<std::optional<std::string>(const std::string& address)>;

// Why the address is refused when it is no http or https address.
std::optional<std::string> WebOnly(const std::string& address);

// Why a page's navigation to the address is refused when it leaves the
// host of the page (page_address), whatever else the mode allows: a script
// that sends the reader elsewhere has not shown this page.
std::optional<std::string> OffSite(const std::string& address, const std::string& page_address);

// A request the browser paused for us to decide.
struct TPausedRequest {
  std::string address;
  std::string resource_type;  // the protocol's: Document, Script, XHR, Image, ...
  std::string accept;         // its Accept header, "" when none
};

enum class TRequestVerdict {
  Continue,  // fetched as the browser asks, by our own downloads (PageRequests.h)
  Refuse,    // fails, as an unreachable resource does
  Stay,      // a navigation not taken: it is ended, and the page stays as it is
};

TRequestVerdict VerdictFor(const TPausedRequest& request, const TNavigationRule& navigation);

}  // namespace morvane
