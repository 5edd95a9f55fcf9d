// Many pages in one run: a list of addresses (--batch) or a site, breadth
// first from one address (--crawl). Every page goes through the Start
// request's steps (the address as the request takes it, the download bounds,
// the charset, the six extractions with patterns kept compiled by each
// worker), so a record's lists are what the window's boxes would show.
//
// The calling thread runs the downloads (Downloader.h, with download
// threads of its own for more than two at once) and hands each page that
// came to a pool of workers, as many as the downloads at once or the
// processors, whichever is fewer, which decode it, search it, read its
// links and write its record out; records are given to the caller as pages
// finish, on the calling thread.
//
// Memory follows the work: no download starts while the workers have a
// page each and one more (waiting, searched, or with its record not yet
// taken back), so at most --jobs pages are downloading or waiting and at
// most one a worker is searched; a page being searched holds its
// text, the one-byte-a-character copy the engine searches (until its six
// extractions are done) and its results, each link once. Beside that the
// run keeps the addresses it requested, and a batch the lines it read ahead
// (bounded in Run.cpp). A window can run this on a thread of its own: the
// callbacks tell it every record and the progress, and Cancel ends it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/fetch/Download.h"
#include "app/page/PageExtraction.h"
#include "app/crawl/Address.h"
#include "app/crawl/Downloader.h"
#include "app/crawl/Frontier.h"
#include "app/crawl/LineReader.h"
#include "app/crawl/Progress.h"
#include "app/crawl/Record.h"
#include "app/crawl/Robots.h"
#include "app/crawl/RunState.h"
#include "app/render/Renderer.h"

namespace morvane {

// The pause between two requests to one host that a crawl takes unless told
// otherwise: a site is not crawled faster than a person would mind.
inline constexpr long CrawlDelayMs = 100;

// What a run is asked to do: what it asks for (the frontier's settings:
// the crawl's bounds, robots.txt, sitemaps, a batch's level), and how it
// does it.
struct TRunSettings : TFrontierSettings {
  TExtractionPatterns patterns;  // with the own pattern, which counts only when given
  bool own_given = false;
  std::string charset;  // every page decoded in it; "" = each page's own
  TFetchSettings fetch;
  TDownloadLimits limits;
  unsigned workers = 0;  // extraction threads; 0 = one a processor, at most limits.jobs
  // With it, every HTML page that came is rendered by the browser before it
  // is searched, on the worker that searches it (there are at least as many
  // workers as tabs); its navigations stay within the crawl's scope.
  std::optional<TRenderSettings> render;
  bool unique = false;        // each list without its repeats
  bool with_source = false;   // records keep the decoded page
  // Writes the record out as the caller wants it (a JSON line, CSV rows),
  // on the thread that made it: a worker for a searched page, so that the
  // thread that runs the downloads only passes records on and a large
  // record never waits whole in memory for its turn. Called from several
  // threads at once, before the record reaches the sink. Empty: records
  // only go to the sink.
  std::function<void(const TPageRecord& record)> write;
  // Keeps the run in a state (see RunState.h), and takes up where the
  // state left off: a page whose record it kept is not asked for again,
  // nor a record of it written. Owned by the caller; null: nothing kept.
  TRunState* state = nullptr;
  // With a state: where the records written so far end in the output, for
  // a resumed run to go on from; called with the writing of records held,
  // so that it counts every record written and none half. Empty, or
  // nullopt: no mark (an output that is no regular file).
  std::function<std::optional<TOutputMark>()> output_mark;
  // What the run has to tell beside its records (a sitemap that could not
  // be read), on the run's thread; null: nothing is told.
  std::function<void(const std::string& note)> notice;
};

// The facts of a run that decide what it asks for, as the options that give
// them: a state begun by a run of other facts is refused (RunState.h). A
// crawl's start is taken in its normal form, so that two spellings of it
// are one run; a batch's list is its absolute path ("-" for standard input).
TRunIdentity CrawlIdentity(std::string_view start, const TRunSettings& settings);
TRunIdentity BatchIdentity(std::string_view list, const TRunSettings& settings);
// The start and the settings a crawl's facts give back (those CrawlIdentity
// states; the others as settings had them); false for facts of no crawl.
bool CrawlOfIdentity(const TRunIdentity& identity, std::string& start, TRunSettings& settings);

// Why a page fails whose search a cancel of the run ended. One whose
// download or search found no memory left fails with MemoryReason
// (Download.h), and the run goes on with the others; a list line that is
// no address says why as ReadListLine does (LineReader.h).
extern const std::string_view SearchCancelledReason;

class TManyPagesRun {
 public:
  using TRecordSink = std::function<void(TPageRecord record)>;
  using TProgressSink = std::function<void(const TRunProgress& progress)>;

  // Without a cookie jar in settings.fetch the run keeps one of its own:
  // cookies that pages set go back to their sites for the rest of the run.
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
  // downloads end as cancelled (a page in the browser is taken as it
  // stands), the searches under way end within a few thousand steps (each
  // of those pages with a record that says so), the pages already in hand
  // are still searched (within the own pattern's bound; another Cancel ends
  // those searches too), and addresses that were waiting are dropped: never
  // requested, they get no record and count nowhere. Then Batch or Crawl
  // returns.
  void Cancel();
  bool Cancelled() const { return cancel_.load(); }

  // The counts at the end (or now, from the running thread).
  TRunProgress Progress() const;
  // Whether downloads could be made at all (libcurl was set up): a run
  // without them failed as a whole, not page by page.
  bool CouldRequest() const;
  // Why the state could not be kept, "" when it was: the run then stopped
  // as a cancel stops it.
  std::string StateError() const;

 private:
  class TState;
  std::span<std::atomic<bool>> Stops() { return {search_stops_.get(), workers_}; }

  TRunSettings settings_;
  TRecordSink records_;
  TProgressSink progress_;
  std::atomic<bool> cancel_{false};
  // One for each worker, which a cancel sets to end the worker's search;
  // made before the run, so that a signal handler may set them.
  const unsigned workers_;
  const std::unique_ptr<std::atomic<bool>[]> search_stops_;
  std::unique_ptr<TState> state_;
};

}  // namespace morvane
