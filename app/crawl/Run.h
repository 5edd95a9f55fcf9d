// Many pages in one run: a list of addresses (--batch) or a site, breadth
// first from one address (--crawl). Every page goes through the Start
// request's steps (the address as the request takes it, the download bounds,
// the charset, the six extractions with patterns kept compiled by each
// worker), so a record's lists are what the window's boxes would show.
//
// The calling thread runs the downloads (Downloader.h, with download
// threads of its own for more than two at once) and hands each page that
// came to a pool of workers, which decode it, search it, read its links and
// write its record's text; records are given to the caller as pages finish,
// on the calling thread. The pages in memory at once are bounded by about
// twice the downloads at once (those running and those that came) plus
// twice the workers, each up to the page bound (twice that with a record
// text that holds the source), beside the set of addresses seen and the
// addresses a batch has read ahead (bounded in Run.cpp). A window
// can run this on a thread of its own: the callbacks tell it every record
// and the progress, and Cancel ends it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/Download.h"
#include "app/PageExtraction.h"
#include "app/crawl/Address.h"
#include "app/crawl/Downloader.h"
#include "app/crawl/LineReader.h"
#include "app/crawl/Progress.h"
#include "app/crawl/Record.h"
#include "app/render/Renderer.h"

namespace morvane {

// The pause between two requests to one host that a crawl takes unless told
// otherwise: a site is not crawled faster than a person would mind.
inline constexpr long CrawlDelayMs = 100;

struct TRunSettings {
  TExtractionPatterns patterns;  // with the own pattern, which counts only when given
  bool own_given = false;
  std::string charset;  // every page decoded in it; "" = each page's own
  TFetchSettings fetch;
  TDownloadLimits limits;
  unsigned workers = 0;  // extraction threads; 0 = one a processor
  // With it, every HTML page that came is rendered by the browser before it
  // is searched, on the worker that searches it (there are at least as many
  // workers as tabs); its navigations stay within the crawl's scope.
  std::optional<TRenderSettings> render;
  bool unique = false;        // each list without its repeats
  bool with_source = false;   // records keep the decoded page
  int level = 0;              // --batch: the depth its records give (a level of a crawl)
  // The record as the caller writes it (a JSON line, CSV rows), kept in
  // TPageRecord::text: made where the record is, on a worker for a searched
  // page, so that the thread that runs the downloads only passes it on.
  // Empty: records come without it.
  std::function<std::string(const TPageRecord& record)> text_of;
  // --crawl only
  int depth = 2;                 // link hops from the start
  std::size_t max_pages = 100;   // addresses requested at most, robots.txt aside
  ScopeKind scope = ScopeKind::Host;
  bool ignore_robots = false;
};

// The window's default patterns of Edit2..Edit6, and no own pattern.
TExtractionPatterns DefaultPatterns();

// Why a record says an address was not requested when the run was
// interrupted. A line that is no address has AddressRefusedReason and a
// page that came in part PartialPageReason, as the single request says.
extern const std::string_view InterruptedReason;

class TManyPagesRun {
 public:
  using TRecordSink = std::function<void(TPageRecord record)>;
  using TProgressSink = std::function<void(const TRunProgress& progress)>;

  TManyPagesRun(TRunSettings settings, TRecordSink records, TProgressSink progress = nullptr);
  ~TManyPagesRun();
  TManyPagesRun(const TManyPagesRun&) = delete;
  TManyPagesRun& operator=(const TManyPagesRun&) = delete;

  // Every address the source gives, each once: a record for each, in the
  // order they finish; a line that is no address gets one too. Blank lines
  // and lines starting with '#' are skipped.
  void Batch(TAddressSource& addresses);
  // The start, then the pages it links to, breadth first, within the scope,
  // the depth and max_pages, and as robots.txt allows (read once per origin
  // before its first page). Links the crawl does not follow give no record.
  void Crawl(std::string_view start);

  // From any thread, or a signal handler: no new request starts, running
  // downloads end as cancelled, pages already downloaded are still searched,
  // and addresses that were waiting get a record that says so; then Batch
  // or Crawl returns.
  void Cancel() { cancel_.store(true); }
  bool Cancelled() const { return cancel_.load(); }

  // The counts at the end (or now, from the running thread).
  TRunProgress Progress() const;
  // Whether downloads could be made at all (libcurl was set up): a run
  // without them failed as a whole, not page by page.
  bool CouldRequest() const;

 private:
  class TState;
  TRunSettings settings_;
  TRecordSink records_;
  TProgressSink progress_;
  std::atomic<bool> cancel_{false};
  std::unique_ptr<TState> state_;
};

}  // namespace morvane
