// One page in the browser: a fresh tab is opened, the downloaded page given
// to it as the answer to its own request (so the download's bounds,
// redirect rules and identity hold for it as for any page), every further
// request of the page downloaded by TPageRequests (PageRequests.h), the
// page's scripts run, and once it has settled the document as the browser
// holds it is serialised (its doctype and outerHTML, in UTF-8). Then the
// tab is closed.
//
// Settled means: the load event came, then neither a request of the page
// nor a change of its DOM for QuietTime. A page that does not settle is
// taken as it stands when the wait runs out; one whose renderer stops
// answering, or crashes, fails.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/fetch/Download.h"
#include "app/render/DevTools.h"
#include "app/render/PageRequests.h"
#include "app/render/RequestRules.h"

namespace morvane {

// How long the page must be still to count as settled, and how often its
// DOM is asked whether it changed: long enough for the short timers and the
// fetches one after another of a page that builds itself, short beside the
// wait.
inline constexpr std::chrono::milliseconds QuietTime{500};
inline constexpr std::chrono::milliseconds QuietPoll{100};

struct TPageRenderJob {
  const TFetchedPage& downloaded;  // ok, with its final address; content_type as the browser
                                   // should read it
  std::string agent;               // the User-Agent of the page's own requests
  TNavigationRule navigation;      // beside WebOnly, which always holds
  std::chrono::milliseconds wait;  // from the navigation's start to the serialisation
  TDevTools::TClock::time_point deadline;  // nothing is waited for past it
  std::chrono::milliseconds answer;        // the longest a command's answer is waited for
  std::uint64_t max_page_bytes;
  const std::atomic<bool>& cancelled;  // set: no more settling, the page as it stands
  TPageRequests& requests;             // downloads the page's own requests
  std::uint64_t page_request_bytes;    // what they may bring together
  TBrowserJarNames& jar_names;         // the browser's
  std::string credentials_origin;      // where the settings' credentials go (OriginOf); "" = nowhere
};

struct TPageRenderOutcome {
  TFetchedPage page;           // rendered, or failed with its reason
  bool browser_failed = false;  // the browser itself must be replaced
};

TPageRenderOutcome RenderPage(TDevTools& devtools, const TPageRenderJob& job);

// What the download said of the page, everything but its body, as a page
// the browser failed on (TReasonCode::Render): what a rendered page or its
// failure starts from.
TFetchedPage DownloadFacts(const TFetchedPage& downloaded);

}  // namespace morvane
