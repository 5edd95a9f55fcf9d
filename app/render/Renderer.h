// The browser of a run: started at the first page that needs it, with a
// pool of tabs so that pages render in parallel, and replaced when it dies
// or stops answering (the page it failed on fails, the run goes on). See
// PageRender.h for how one page is rendered.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/fetch/Download.h"
#include "app/render/PageRequests.h"
#include "app/render/RequestRules.h"

namespace morvane {

// --render-wait: the longest a page is given from the start of its loading
// in the browser to its serialisation.
inline constexpr std::chrono::milliseconds DefaultRenderWait{5000};
inline constexpr std::chrono::milliseconds MostRenderWait{10 * 60 * 1000};
// --render-tabs: each tab is a renderer process of tens of MB or more.
inline constexpr unsigned MostRenderTabs = 32;
// How long the browser is given to answer one command: its answers take
// milliseconds, but a large document takes a while to serialise.
inline constexpr std::chrono::milliseconds DefaultAnswerWait{15000};

struct TRenderSettings {
  std::string browser;  // the program, as FindBrowser gives it
  std::chrono::milliseconds wait = DefaultRenderWait;
  unsigned tabs = 0;  // 0 = one
  std::chrono::milliseconds answer = DefaultAnswerWait;
  // From the download's settings: its User-Agent ("" = the program's
  // default), the page bound and the whole-time bound (0 = none), which
  // holds for the browser's part of a page as for the download.
  std::string agent;
  std::uint64_t max_page_bytes = 64ull << 20;
  long total_timeout_seconds = 0;
  // What the requests of one page may bring together.
  std::uint64_t page_request_bytes = DefaultPageRequestBytes;
};

// The download settings' part of the render settings.
void TakeFetchBounds(TRenderSettings& render, const TFetchSettings& fetch);

// Whether the browser renders the page: an HTML answer (or one that names no
// type) over http or https.
bool Renderable(const TFetchedPage& page);

// The page as the browser is to read it in the set a person chose ("" = as
// it came): its Content-Type then names that set.
void ChooseCharset(TFetchedPage& page, std::string_view charset);

class TRenderer {
 public:
  explicit TRenderer(TRenderSettings settings);
  // Ends the browser and removes its profile.
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // From any thread: waits for a free tab, then renders, with every
  // request of the page downloaded by requests; those to the origin the
  // page was asked of (asked, where the page's download ended too) carry
  // the settings' credentials as that download did. The page's navigations
  // stay on its host, and within navigation where one is given (called on
  // the browser connection's thread). A page that is not Renderable, or that
  // a cancel reached before it had a tab, comes back as it was downloaded. A
  // page the browser fails on comes back failed, with reason code Render
  // (TooLarge for a document over the bound).
  TFetchedPage Render(const TFetchedPage& downloaded, std::string_view asked,
                      const TNavigationRule& navigation, const std::atomic<bool>& cancelled,
                      TPageRequests& requests);

  // For tests: browsers started so far, and the running one's process.
  unsigned Starts() const;
  pid_t BrowserPid() const;

 private:
  class TBrowser;
  std::shared_ptr<TBrowser> Browser();
  void Retire(const std::shared_ptr<TBrowser>& browser);
  bool TakeTab(const std::atomic<bool>& cancelled);
  void GiveTab();

  const TRenderSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable tab_freed_;
  unsigned free_tabs_;
  std::shared_ptr<TBrowser> browser_;
  unsigned starts_ = 0;
  unsigned failed_starts_ = 0;  // one after another
  std::string start_failure_;
  std::mutex start_mutex_;  // one start at a time
};

}  // namespace morvane
