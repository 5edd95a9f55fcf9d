// The requests a page in the browser makes go through our own downloads,
// not the browser's: each one the tab pauses (the protocol's Fetch domain,
// at the request stage) is turned into TRequestParts and handed to
// TPageRequests, which downloads it with the run's identity, headers,
// cookies, proxy and bounds; its answer goes back to the tab whole (status,
// headers, body), or the request fails with a reason of the protocol's.
// See PageRender.cpp for the tab's side, app/crawl/BrowserRequests.h for
// the downloads.
//
// Cookies: the run's jar is what our downloads send and keep, and every
// cookie an answer sets goes into it. The browser's jar, which lasts as
// long as the browser, is given the run's cookies of each page's host
// before the page loads (so that scripts read them as a browser would show
// them), learns those that the answers set, and keeps what the pages'
// scripts write. Those last are the browser's own: they go with the later
// requests of the pages in the browser, beside the run's, and never into
// the run's jar (nor --cookie-jar, nor the downloads of the pages
// themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/fetch/Cookies.h"
#include "app/fetch/Download.h"
#include "app/fetch/EasyTransfer.h"
#include "app/render/DevTools.h"

namespace morvane {

// What the requests of one page may bring together (scripts, style sheets,
// data, frames): the heaviest pages that people read need a few MiB of
// them, and with many tabs at once this keeps what they hold to some tens of
// MiB each beside the browser. Past it the page's further requests fail
// and the page is read as its scripts leave it. Each one is also held to
// the page bound, as any download is.
inline constexpr std::uint64_t DefaultPageRequestBytes = 32ull << 20;

class TPageRequests {
 public:
  using TDone = std::function<void(TFetchedPage answer)>;

  virtual ~TPageRequests() = default;
  // From any thread, never waiting: downloads address with parts, held to
  // allowance, and calls done once, from any thread (at once, when it
  // cannot be started), with the answer or why there is none.
  virtual void Fetch(std::string address, std::shared_ptr<const TRequestParts> parts,
                     std::shared_ptr<TTransferAllowance> allowance, TDone done) = 0;
  // The run's cookies that the pages of host are sent.
  virtual std::vector<TJarCookie> CookiesOfHost(std::string_view host) const = 0;
};

// The names of the cookies that the browser's jar has from the run's: those
// it was given for a page's host and those that the answers it was given
// set. A cookie of the browser's by another name is one that a page's
// script wrote. From any thread.
class TBrowserJarNames {
 public:
  void Add(const std::vector<std::string>& names);
  bool Has(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> names_;
};

// Names kept at most: a browser keeps some 3,000 cookies in all. Past it
// the names start anew, and until the run's cookies are named again, the
// browser's copies of them go beside the jar's.
inline constexpr std::size_t MostBrowserJarNames = 4096;

// A paused request (requestPaused's "request") as our download sends it:
// the browser's method, body and headers but those that the download sets
// itself (User-Agent, Cookie, Accept-Encoding, the connection's own), and
// as cookies those of the browser's that the run's jar does not hold by
// name. Why not, when it cannot be sent.
struct TPausedParts {
  std::optional<TRequestParts> parts;
  std::string problem;
};
TPausedParts PartsOfPaused(const TDevTools::TJson& request, const TBrowserJarNames& jar_names);

// Fetch.fulfillRequest's params for an answer that came (but requestId),
// or nullopt when it is no answer to give: then the request fails with
// FailureReason's.
std::optional<TDevTools::TJson> Fulfilment(const TFetchedPage& answer);
// The protocol's errorReason for a download that brought no answer.
std::string_view FailureReason(const TFetchedPage& answer);

// The names of the cookies that the answer's Set-Cookie headers set.
std::vector<std::string> CookiesSet(const std::vector<std::string>& headers);

// Network.setCookies' list for the tab, the cookies of the jar for a page
// at address.
TDevTools::TJson BrowserCookies(const std::vector<TJarCookie>& cookies, std::string_view address);

// Standard base64 of the bytes, as the protocol carries bodies, and back
// (nullopt for text that is none).
std::string Base64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace morvane
