// TManyPagesRun: the calling thread owns the downloader, the addresses seen
// and what robots.txt said; workers own their extraction objects and share
// the resolutions of links. Pages go to the workers through one queue and
// come back as records through another, and a worker that finishes one
// wakes the downloader's wait.
#include "app/crawl/Run.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/Address.h"
#include "app/Charset.h"
#include "app/Cookies.h"
#include "app/StartRequest.h"
#include "app/crawl/BrowserRequests.h"
#include "app/crawl/Links.h"
#include "app/crawl/Robots.h"
#include "app/crawl/Sitemap.h"
#include "app/main.h"

namespace morvane {

TExtractionPatterns DefaultPatterns() {
  TExtractionPatterns patterns;
  patterns.email = EmailPattern;
  patterns.links = DefaultLinkPattern;
  patterns.scripts = ScriptPattern;
  patterns.description = DescriptionPattern;
  patterns.keywords = KeywordsPattern;
  return patterns;
}

const std::string_view SearchCancelledReason = "The search was cancelled";

namespace {

using namespace std::chrono_literals;

// Workers as many as the downloads at once or the processors, whichever is
// fewer (more would only hold more pages), or as the settings say; at least
// one for each of the browser's tabs.
unsigned WorkerCount(const TRunSettings& settings) {
  unsigned workers =
      settings.workers ? settings.workers
                       : static_cast<unsigned>(std::clamp<long>(std::thread::hardware_concurrency(), 1,
                                                                std::max(settings.limits.jobs, 1L)));
  if (settings.render) workers = std::max(workers, settings.render->tabs);
  return workers;
}

// How long one step of the downloads waits when nothing happens: also how
// soon a cancel from a signal handler is seen.
constexpr auto StepWait = 100ms;

// The cookie jar is held to its bound after every so many pages: a look
// lists every cookie, and 50 an answer over 64 answers stay well within it.
constexpr std::size_t CookieCheckPages = 64;

// How far a batch reads ahead of its downloads, at most: each address waiting
// costs a few copies of itself and some bookkeeping (about half a KiB for a
// common one), so this keeps them to some tens of MiB.
constexpr std::size_t MostAddressesAhead = 64 * 1024;
constexpr std::size_t MostAddressBytesAhead = 8 * 1024 * 1024;

// A page that came, for a worker to search.
struct TJob {
  TPageRecord record;
  TFetchedPage page;
  std::string requested;  // as given to the download
};

// A searched page: its record and, for the crawl, the links it follows, by
// their place in record.links (which holds each link once).
struct TSearched {
  TPageRecord record;
  std::vector<std::size_t> follow;
};

// The queue between the run and the workers; Pop waits for a job or the
// close. Waking a thread costs the waker dearly, so a push wakes a waiting
// worker only when none is already on its way, and a worker that takes a
// job wakes the next while more are waiting: the run's thread wakes about
// one worker for each burst of pages, not one for each page.
class TJobQueue {
 public:
  void Push(TJob job) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      wake = WakeOne();
    }
    if (wake) ready_.notify_one();
  }
  std::optional<TJob> Pop() {
    std::unique_lock lock(mutex_);
    while (!closed_ && jobs_.empty()) {
      ++idle_;
      ready_.wait(lock);
      --idle_;
    }
    // Whoever takes a job ends the wake that was on its way: at worst the
    // next push wakes one more than it needs.
    waking_ = false;
    if (jobs_.empty()) return std::nullopt;
    TJob job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool wake = !jobs_.empty() && WakeOne();
    lock.unlock();
    if (wake) ready_.notify_one();
    return job;
  }
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  // Under the mutex: whether to wake a waiting worker.
  bool WakeOne() {
    if (idle_ == 0 || waking_) return false;
    waking_ = true;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TJob> jobs_;
  std::size_t idle_ = 0;  // workers waiting
  bool waking_ = false;   // one of them was woken and has not yet taken a job
  bool closed_ = false;
};

}  // namespace

class TManyPagesRun::TState {
 public:
  TState(const TRunSettings& settings, const TRecordSink& records, const TProgressSink& progress,
         const std::atomic<bool>& cancel, std::span<std::atomic<bool>> search_stops)
      : settings_(settings),
        records_(records),
        progress_(progress),
        cancel_(cancel),
        started_(std::chrono::steady_clock::now()),
        downloader_(
            settings.fetch, settings.limits,
            [this](std::uint64_t id, const std::string& target) { return CheckRedirect(id, target); },
            [this](std::uint64_t id, TFetchedPage page) { Downloaded(id, std::move(page)); }) {
    if (settings.render) renderer_.emplace(*settings.render);
    // One page for each worker and the next one ready: then downloads wait.
    hold_at_ = search_stops.size() + 1;
    for (std::atomic<bool>& stop : search_stops) workers_.emplace_back([this, &stop] { Work(stop); });
  }

  ~TState() {
    jobs_.Close();
    for (std::thread& worker : workers_) worker.join();
  }

  void Batch(TAddressSource& source) {
    source.OnReady([this] { downloader_.Wake(); });
    Loop(&source);
    source.OnReady(nullptr);
  }

  void Crawl(std::string_view start) {
    crawl_ = true;
    // The one address rule of every mode; a crawl then needs http or https.
    const std::string address = AddressForRequest(start);
    if (!LooksLikeAddress(address)) {
      Refused(std::string(start), 0, {std::string(AddressRefusedReason), TReasonCode::Address});
      return;
    }
    const std::optional<TAddress> normal = NormalAddress(WithScheme(address));
    if (!normal) {
      Refused(std::string(start), 0, {NotNormalReason(WithScheme(address)), TReasonCode::Address});
      return;
    }
    scope_.emplace(settings_.scope, *normal);
    start_origin_ = normal->origin;
    Admit(*normal, 0);
    if (settings_.sitemaps && settings_.ignore_robots) SeekSitemaps(nullptr);
    Loop(nullptr);
  }

  bool CouldRequest() const { return downloader_.Ready(); }

  TRunProgress Progress() const {
    TRunProgress progress;
    progress.done = written_;
    progress.failed = failed_;
    progress.queued = downloader_.Queued() + downloader_.Running() + searching_ + parked_;
    progress.bytes = downloader_.Bytes();
    progress.elapsed = std::chrono::steady_clock::now() - started_;
    return progress;
  }

 private:
  // What the crawl keeps of an address it took: one waiting for its
  // origin's robots.txt, or one requested. Others (disallowed, past
  // max_pages) are not kept: they would be judged the same again.
  enum class TSeen { Parked, Requested };

  // An address asked for, by request id.
  struct TPending {
    std::string address;    // for the record: as read or found
    std::string requested;  // as given to the download
    int depth = 0;
  };

  // What robots.txt says for one origin, and the addresses waiting for it.
  struct TOrigin {
    bool asked = false;
    bool known = false;
    TRobotsRules rules;
    std::vector<std::pair<TAddress, int>> parked;
  };

  void Loop(TAddressSource* source) {
    for (;;) {
      if (cancel_.load() && !cancelling_) StartCancel(source);
      if (source) Feed(*source);
      TakeSearched();
      downloader_.Hold(!cancelling_ && searching_ >= hold_at_);
      if (Done(source)) break;
      downloader_.Step(StepWait);
      if (progress_) progress_(Progress());
    }
    if (progress_) progress_(Progress());
  }

  bool Done(TAddressSource* source) {
    if (source && !cancelling_ && !source->Ended()) return false;
    return downloader_.Idle() && searching_ == 0 && parked_ == 0;
  }

  // Lines until what waits could keep every download at once busy: with a
  // list sorted by host, the next hosts' addresses wait while the first
  // host's downloads run at its limit. Addresses only, within the bounds.
  void Feed(TAddressSource& source) {
    const auto jobs = static_cast<std::size_t>(settings_.limits.jobs);
    while (!cancelling_ && downloader_.Queued() < MostAddressesAhead &&
           downloader_.QueuedBytes() < MostAddressBytesAhead &&
           downloader_.Running() + downloader_.Startable(jobs) < jobs) {
      std::optional<std::string> line = source.Next();
      if (!line) return;
      AdmitLine(std::move(*line));
    }
  }

  void AdmitLine(std::string line) {
    TListLine read = ReadListLine(line);
    switch (read.kind) {
      case TListLine::Kind::Skipped:
        return;
      case TListLine::Kind::Refused:
        Refused(std::move(line), settings_.level, {std::move(read.reason), TReasonCode::Address});
        return;
      case TListLine::Kind::Requested:
        if (seen_.try_emplace(std::move(read.key), TSeen::Requested).second)
          Request(std::move(line), std::move(read.address), settings_.level);
        return;
    }
  }

  // A link of the crawl, or its start.
  void Admit(const TAddress& address, int depth) {
    if (Wanted(address.text)) Consider(address, depth);
  }

  // Whether an address found is one to consider: nothing more is once
  // max_pages are requested, and none twice.
  bool Wanted(const std::string& address) const {
    return !cancelling_ && requested_ < settings_.max_pages && !seen_.count(address);
  }

  void Consider(const TAddress& address, int depth) {
    if (cancelling_ || requested_ >= settings_.max_pages) return;
    if (!settings_.ignore_robots) {
      TOrigin& origin = origins_[address.origin];
      if (!origin.known) {
        if (!std::exchange(origin.asked, true)) AskRobots(address.origin);
        seen_.emplace(address.text, TSeen::Parked);
        origin.parked.emplace_back(address, depth);
        ++parked_;
        return;
      }
      if (!origin.rules.Allows(address.PathAndQuery())) {
        // The start gets a record, so that the person learns why nothing came.
        if (depth == 0) Refused(address.text, 0, {origin.rules.Refusal(), TReasonCode::Robots});
        return;
      }
    }
    seen_[address.text] = TSeen::Requested;
    Request(address.text, address.text, depth);
  }

  void AskRobots(const std::string& origin) {
    const std::uint64_t id = next_id_++;
    robots_requests_[id] = origin;
    downloader_.Add({id, origin + "/robots.txt", RequestKind::Robots});
  }

  void RobotsCame(const std::string& origin_name, const TFetchedPage& page) {
    TOrigin& origin = origins_[origin_name];
    origin.known = true;
    origin.rules = RulesFromAnswer(page, settings_.robots_agent);
    if (origin_name == scope_->Origin()) scope_robots_.store(&origin.rules);
    if (settings_.sitemaps && origin_name == start_origin_) SeekSitemaps(&origin.rules);
    const std::vector<std::pair<TAddress, int>> parked = std::move(origin.parked);
    origin.parked.clear();
    parked_ -= parked.size();
    // One that a redirect reached meanwhile is requested already.
    for (const auto& [address, depth] : parked)
      if (seen_[address.text] != TSeen::Requested) Consider(address, depth);
  }

  // The start's sitemaps: those robots.txt names, else /sitemap.xml where
  // robots.txt (if read) allows it.
  void SeekSitemaps(const TRobotsRules* robots) {
    if (settings_.depth < 1) return;  // their pages are at depth 1
    if (robots)
      for (const std::string& listed : robots->Sitemaps())
        if (const std::optional<TAddress> address = NormalAddress(listed))
          sitemaps_.Add(address->text, false);
    constexpr std::string_view Guess = "/sitemap.xml";
    if (sitemaps_.Empty() && (!robots || robots->Allows(Guess)))
      sitemaps_.Add(start_origin_ + std::string(Guess), false);
    AskNextSitemap();
  }

  void AskNextSitemap() {
    if (cancelling_ || requested_ >= settings_.max_pages) return;
    std::optional<TSitemapFiles::TFile> file = sitemaps_.Next();
    if (!file) return;
    const std::uint64_t id = next_id_++;
    downloader_.Add({id, file->address, RequestKind::Sitemap});
    sitemap_requests_.emplace(id, std::move(*file));
  }

  // A sitemap came: its pages join the crawl at depth 1 as links do, and
  // an index's sitemaps on its own origin are read in turn.
  void SitemapCame(const TSitemapFiles::TFile& file, const TFetchedPage& page) {
    sitemaps_.Came();
    const auto note = [&](const std::string& what) {
      if (settings_.notice) settings_.notice("sitemap " + file.address + ": " + what);
    };
    if (!page.ok || page.status >= 400) {
      note("not read (" + (page.ok ? StatusText(page.status) : page.error) + ")");
    } else {
      const TSitemap sitemap = ReadSitemap(page.body);
      if (!sitemap.problem.empty()) note(sitemap.problem);
      const std::optional<TAddress> index = NormalAddress(page.final_address);
      for (const std::string& location : sitemap.locations) {
        const std::optional<TAddress> address = NormalAddress(location);
        if (!address) continue;
        if (sitemap.kind == TSitemap::TKind::UrlSet) {
          if (scope_->Contains(*address)) Admit(*address, 1);
        } else if (!file.listed_by_index && index && address->origin == index->origin) {
          sitemaps_.Add(address->text, true);
        }
      }
      if (sitemap.kind == TSitemap::TKind::Index && file.listed_by_index)
        note("an index listed by an index, which is not read");
    }
    AskNextSitemap();
  }

  void Request(std::string address, std::string requested, int depth) {
    const std::uint64_t id = next_id_++;
    downloader_.Add({id, requested, RequestKind::Page});
    pending_[id] = {std::move(address), std::move(requested), depth};
    ++requested_;
  }

  std::optional<TReason> CheckRedirect(std::uint64_t, const std::string& target) {
    if (!crawl_) return std::nullopt;
    const std::optional<TAddress> normal = NormalAddress(target);
    if (!normal)
      return TReason{"Redirects to " + target + ", which is no http or https address",
                     TReasonCode::Redirects};
    if (!scope_->Contains(*normal))
      return TReason{"Redirects to " + normal->text + ", outside the crawl's scope",
                     TReasonCode::Scope};
    if (!settings_.ignore_robots) {
      const TOrigin& origin = origins_[normal->origin];
      if (origin.known && !origin.rules.Allows(normal->PathAndQuery()))
        return TReason{"Redirects to " + normal->text + ", which robots.txt disallows",
                       TReasonCode::Robots};
    }
    const auto [seen, added] = seen_.try_emplace(normal->text, TSeen::Requested);
    if (!added && seen->second == TSeen::Requested)
      return TReason{"Redirects to " + normal->text + ", which this crawl requests on its own",
                     TReasonCode::Other};
    seen->second = TSeen::Requested;
    return std::nullopt;
  }

  // A download ended, on this thread.
  void Downloaded(std::uint64_t id, TFetchedPage page) {
    if (const auto robots = robots_requests_.find(id); robots != robots_requests_.end()) {
      const std::string origin = robots->second;
      robots_requests_.erase(robots);
      RobotsCame(origin, page);
      return;
    }
    if (const auto sitemap = sitemap_requests_.find(id); sitemap != sitemap_requests_.end()) {
      const TSitemapFiles::TFile file = std::move(sitemap->second);
      sitemap_requests_.erase(sitemap);
      SitemapCame(file, page);
      return;
    }
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    TPending pending = std::move(found->second);
    pending_.erase(found);
    if (++downloaded_ % CookieCheckPages == 0 && settings_.fetch.cookies->KeepWithinBound() &&
        settings_.notice)
      settings_.notice("the pages set more than " + std::to_string(MostPageCookies) +
                       " cookies; the jar holds those of the cookie file alone again");
    TPageRecord record;
    record.address = std::move(pending.address);
    record.final_address = page.final_address.empty() ? pending.requested : page.final_address;
    record.depth = pending.depth;
    if (page.status > 0) record.status = page.status;
    record.fetched_at = page.fetched_at;
    if (!page.ok) {
      record.SetReason(page.Failure());
    } else if (page.status >= 400) {
      record.SetReason({StatusText(page.status), TReasonCode::HttpStatus});
    } else {
      ++searching_;
      jobs_.Push({std::move(record), std::move(page), std::move(pending.requested)});
      return;
    }
    Write(std::move(record));
  }

  // A record for an address that was never requested.
  void Refused(std::string address, int depth, TReason reason) {
    TPageRecord record;
    record.final_address = address;
    record.address = std::move(address);
    record.depth = depth;
    record.SetReason(std::move(reason));
    Write(std::move(record));
  }

  // A record made on this thread: one that no worker wrote.
  void Write(TPageRecord record) {
    WriteOut(record);
    Deliver(std::move(record));
  }

  void WriteOut(const TPageRecord& record) const {
    if (settings_.write) settings_.write(record);
  }

  void Deliver(TPageRecord record) {
    ++written_;
    if (record.Failed()) ++failed_;
    records_(std::move(record));
  }

  // The searched pages: their records, and for the crawl their links.
  void TakeSearched() {
    std::vector<TSearched> searched;
    {
      std::lock_guard lock(searched_mutex_);
      searched.swap(searched_);
    }
    for (TSearched& page : searched) {
      --searching_;
      // A followed link is in the scope, so its origin is the scope's.
      for (const std::size_t link : page.follow)
        if (Wanted(page.record.links[link]))
          Consider({page.record.links[link], scope_->Origin()}, page.record.depth + 1);
      Deliver(std::move(page.record));
    }
  }

  // What never went out is dropped without a record: only the downloads
  // under way end as cancelled, each with its own.
  void StartCancel(TAddressSource* source) {
    cancelling_ = true;
    if (source) source->Stop();
    for (const TDownloadRequest& request : downloader_.Cancel()) pending_.erase(request.id);
    robots_requests_.clear();
    sitemap_requests_.clear();
    sitemaps_.Clear();
    for (auto& [name, origin] : origins_) origin.parked.clear();
    parked_ = 0;
  }

  // A worker: its own extraction objects, compiled once for the run, and
  // its own flag, which a cancel sets to end the search under way.
  void Work(std::atomic<bool>& stop) {
    TPageExtractor extractor(settings_.patterns, TPatternObjects::Kept, &stop);
    while (std::optional<TJob> job = jobs_.Pop()) {
      TSearched searched = Search(extractor, stop, std::move(*job));
      {
        std::lock_guard lock(searched_mutex_);
        searched_.push_back(std::move(searched));
      }
      downloader_.Wake();
    }
  }

  // The page as the browser shows it, when the run renders; a page the
  // browser failed on fails its record.
  bool Render(TJob& job) {
    if (!renderer_ || !Renderable(job.page)) return true;
    ChooseCharset(job.page, settings_.charset);
    job.page = renderer_->Render(
        job.page, job.requested, [this](const std::string& address) { return NavigationRefusal(address); },
        cancel_, browser_requests_);
    job.record.final_address = job.page.final_address;
    job.record.rendered = job.page.rendered;
    if (job.page.ok) return true;
    job.record.SetReason(job.page.Failure());
    return false;
  }

  // Why a page in the browser may not go to the address. The scope, and
  // the robots.txt of its origin (every address in it has that origin), are
  // known before the first page, so the browser's thread may read them.
  std::optional<std::string> NavigationRefusal(const std::string& address) const {
    if (!crawl_) return std::nullopt;
    const std::optional<TAddress> normal = NormalAddress(address);
    if (!normal) return "Navigates to " + address + ", which is no http or https address";
    if (!scope_->Contains(*normal)) return "Navigates to " + normal->text + ", outside the crawl's scope";
    if (const TRobotsRules* robots = scope_robots_.load(); robots && !robots->Allows(normal->PathAndQuery()))
      return "Navigates to " + normal->text + ", which robots.txt disallows";
    return std::nullopt;
  }

  TSearched Search(TPageExtractor& extractor, std::atomic<bool>& stop, TJob job) {
    if (!Render(job)) {
      WriteOut(job.record);
      return {std::move(job.record), {}};
    }
    // A cancel ends the search under way; this page came, so it is searched.
    stop.store(false);
    TSearched searched{std::move(job.record), {}};
    try {
      SearchPage(extractor, std::move(job.page), searched);
    } catch (const std::bad_alloc&) {
      searched = {FailedSearch(std::move(searched.record), {std::string(MemoryReason), TReasonCode::Memory}),
                  {}};
    } catch (const EPattern& error) {
      // One of the page's own patterns failed (no pattern of theirs does), or
      // the run was cancelled while the page was searched.
      const bool cancelled = error.Code() == SearchCancelledCode;
      searched = {FailedSearch(std::move(searched.record),
                               cancelled ? TReason{std::string(SearchCancelledReason), TReasonCode::Cancelled}
                                         : TReason{std::string("The page could not be searched: ") + error.what(),
                                                   TReasonCode::Other}),
                  {}};
    } catch (const std::exception& error) {
      // The page gives a record all the same.
      searched = {FailedSearch(std::move(searched.record),
                               {std::string("The page could not be searched: ") + error.what(),
                                TReasonCode::Other}),
                  {}};
    }
    WriteOut(searched.record);
    return searched;
  }

  // The page's record, its results and links in it; at its largest it
  // holds the text, the engine's one-byte-a-character copy and the results.
  void SearchPage(TPageExtractor& extractor, TFetchedPage page, TSearched& searched) {
    TPageRecord& record = searched.record;
    const std::string charset =
        settings_.charset.empty() ? PageCharset(page.body, page.content_type) : settings_.charset;
    if (page.partial) {
      record.partial = true;
      record.SetReason({PartialPageReason(page.body.size(), page.expected_bytes), TReasonCode::CutOff});
    }
    std::shared_ptr<const std::string> text;
    {
      const TPageText decoded =
          TPageText::Decode(std::make_shared<const std::string>(std::move(page.body)), charset);
      record.charset = charset;
      record.email = extractor.Emails(decoded);
      record.url = extractor.Links(decoded);
      record.javascript = extractor.Scripts(decoded);
      record.description = extractor.Description(decoded);
      record.keywords = extractor.Keywords(decoded);
      if (settings_.own_given) Own(extractor, decoded, record);
      text = decoded.SharedText();
    }  // the projection goes: the links need only the text
    if (const std::optional<TAddress> base = NormalAddress(record.final_address)) {
      // The scope is set before the first page, so a worker may read it.
      const bool follow = crawl_ && record.depth < settings_.depth;
      std::vector<TAddress> links = CrawlableLinks(*text, *base, &resolutions_);
      record.links.reserve(links.size());
      for (TAddress& link : links) {
        if (follow && scope_->Contains(link)) searched.follow.push_back(record.links.size());
        record.links.push_back(std::move(link.text));
      }
    }
    if (settings_.with_source) record.source = std::move(text);
    if (settings_.unique) DropRepeats(record);
  }

  static TPageRecord FailedSearch(TPageRecord searched, TReason reason) {
    TPageRecord failed;
    failed.address = std::move(searched.address);
    failed.final_address = std::move(searched.final_address);
    failed.depth = searched.depth;
    failed.status = searched.status;
    failed.fetched_at = searched.fetched_at;
    failed.rendered = searched.rendered;
    failed.SetReason(std::move(reason));
    return failed;
  }

  static void Own(TPageExtractor& extractor, const TPageText& text, TPageRecord& record) {
    try {
      record.own = extractor.Own(text);
    } catch (const EPattern& error) {
      if (error.Code() == SearchCancelledCode) throw;  // the page's, not the pattern's
      record.own_error = error.what();
    } catch (const ECharset& error) {
      record.own_error = error.what();
      record.own_error_shown = error.Russian();
    }
  }

  const TRunSettings& settings_;
  const TRecordSink& records_;
  const TProgressSink& progress_;
  const std::atomic<bool>& cancel_;
  const std::chrono::steady_clock::time_point started_;
  bool crawl_ = false;
  bool cancelling_ = false;
  std::optional<TScope> scope_;
  std::unordered_map<std::string, TSeen> seen_;
  std::map<std::uint64_t, TPending> pending_;
  std::map<std::uint64_t, std::string> robots_requests_;  // by id, the origin
  std::map<std::string, TOrigin> origins_;
  std::string start_origin_;
  TSitemapFiles sitemaps_;
  std::map<std::uint64_t, TSitemapFiles::TFile> sitemap_requests_;  // by id
  std::uint64_t next_id_ = 0;
  std::size_t requested_ = 0;
  std::size_t parked_ = 0;
  std::size_t searching_ = 0;  // pages with the workers or their records not yet taken
  std::size_t hold_at_ = 0;
  std::size_t written_ = 0, failed_ = 0;
  std::size_t downloaded_ = 0;  // pages that came, for the cookie jar's bound
  TDownloader downloader_;
  TDownloaderRequests browser_requests_{downloader_, settings_.fetch.cookies};
  std::atomic<const TRobotsRules*> scope_robots_{nullptr};  // once read, for the browser's thread
  std::optional<TRenderer> renderer_;  // the workers'
  TResolutionCache resolutions_;  // the workers'
  TJobQueue jobs_;
  std::mutex searched_mutex_;
  std::vector<TSearched> searched_;
  std::vector<std::thread> workers_;  // last: they use everything above
};

TManyPagesRun::TManyPagesRun(TRunSettings settings, TRecordSink records, TProgressSink progress)
    : settings_(std::move(settings)),
      records_(std::move(records)),
      progress_(std::move(progress)),
      workers_(WorkerCount(settings_)),
      search_stops_(std::make_unique<std::atomic<bool>[]>(workers_)) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  if (!settings_.fetch.cookies) settings_.fetch.cookies = std::make_shared<TCookieJar>();
}

TManyPagesRun::~TManyPagesRun() = default;

void TManyPagesRun::Cancel() {
  cancel_.store(true);
  for (unsigned i = 0; i < workers_; ++i) search_stops_[i].store(true);
}

void TManyPagesRun::Batch(TAddressSource& addresses) {
  state_ = std::make_unique<TState>(settings_, records_, progress_, cancel_, Stops());
  state_->Batch(addresses);
}

void TManyPagesRun::Crawl(std::string_view start) {
  state_ = std::make_unique<TState>(settings_, records_, progress_, cancel_, Stops());
  state_->Crawl(start);
}

TRunProgress TManyPagesRun::Progress() const { return state_ ? state_->Progress() : TRunProgress(); }

bool TManyPagesRun::CouldRequest() const { return !state_ || state_->CouldRequest(); }

}  // namespace morvane
