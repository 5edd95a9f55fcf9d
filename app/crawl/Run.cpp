// TManyPagesRun: the glue between the downloads, the frontier and the
// workers. The calling thread owns the downloader and the frontier (with
// its state): it hands the frontier's requests to the downloads, tells the
// frontier of each answer by the kind of its request, gives the pages that
// came to the workers, and takes them back with their links.
#include "app/crawl/Run.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/fetch/Address.h"
#include "app/fetch/Cookies.h"
#include "app/crawl/BrowserRequests.h"
#include "app/crawl/Frontier.h"
#include "app/crawl/WorkerPool.h"
#include "app/main.h"

namespace morvane {

const std::string_view SearchCancelledReason = "The search was cancelled";

TRunIdentity CrawlIdentity(std::string_view start, const TRunSettings& settings) {
  const std::optional<TAddress> normal = NormalAddress(WithScheme(AddressForRequest(start)));
  return {
      {"--crawl", normal ? normal->text : std::string(start)},
      {"--scope", settings.scope == ScopeKind::Prefix ? "prefix" : "host"},
      {"--depth", std::to_string(settings.depth)},
      {"--max-pages", std::to_string(settings.max_pages)},
      {"--ignore-robots", settings.ignore_robots ? std::optional<std::string>("") : std::nullopt},
      {"--robots-agent", settings.robots_agent},
      {"--sitemaps", settings.sitemaps ? std::optional<std::string>("") : std::nullopt},
  };
}

bool CrawlOfIdentity(const TRunIdentity& identity, std::string& start, TRunSettings& settings) {
  bool crawl = false;
  try {
    for (const TRunFact& fact : identity) {
      const std::string value = fact.value.value_or("");
      if (fact.option == "--crawl") {
        start = value;
        crawl = true;
      } else if (fact.option == "--scope") {
        settings.scope = value == "prefix" ? ScopeKind::Prefix : ScopeKind::Host;
      } else if (fact.option == "--depth") {
        settings.depth = std::stoi(value);
      } else if (fact.option == "--max-pages") {
        settings.max_pages = std::stoull(value);
      } else if (fact.option == "--ignore-robots") {
        settings.ignore_robots = fact.value.has_value();
      } else if (fact.option == "--robots-agent") {
        settings.robots_agent = value;
      } else if (fact.option == "--sitemaps") {
        settings.sitemaps = fact.value.has_value();
      }
    }
  } catch (const std::logic_error&) {  // a number that is none
    return false;
  }
  return crawl;
}

TRunIdentity BatchIdentity(std::string_view list, const TRunSettings& settings) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::string(list), error);
  return {
      {"--batch", list == "-" || error ? std::string(list) : absolute.lexically_normal().string()},
      {"--level", std::to_string(settings.level)},
  };
}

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

// With a state, a batch of finished pages is committed at least this often,
// so that a run killed loses about this much of its work, and once this
// many changes wait (some hundreds of pages): the state's thread then
// commits while the run goes on, and the last commit, which the run waits
// for, stays short.
constexpr auto CommitEvery = 500ms;
constexpr std::size_t MostUncommitted = 1'000;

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
        frontier_(settings, settings.state),
        written_(frontier_.KeptRecords()),
        failed_(frontier_.KeptFailed()),
        hold_at_(search_stops.size() + 1),
        last_commit_(started_),
        downloader_(
            settings.fetch, settings.limits,
            [this](std::uint64_t id, const std::string& target) { return frontier_.Redirect(id, target); },
            [this](std::uint64_t id, TFetchedPage page) { Downloaded(id, std::move(page)); }),
        // One page for each worker and the next one ready: then downloads wait.
        workers_(settings, Rules(), search_stops, cancel, [this] { downloader_.Wake(); }, browser_requests_) {}

  void Batch(TAddressSource& source) {
    source.OnReady([this] { downloader_.Wake(); });
    Loop(&source);
    source.OnReady(nullptr);
  }

  void Crawl(std::string_view start) {
    frontier_.Start(start);
    Loop(nullptr);
  }

  bool CouldRequest() const { return downloader_.Ready(); }
  const std::string& StateError() const { return state_error_; }

  TRunProgress Progress() const {
    TRunProgress progress;
    progress.done = written_;
    progress.failed = failed_;
    progress.queued = downloader_.Queued() + downloader_.Running() + searching_ + frontier_.Parked();
    progress.bytes = downloader_.Bytes();
    progress.elapsed = std::chrono::steady_clock::now() - started_;
    return progress;
  }

 private:
  // The frontier's rules as the workers ask them; the scope is set before
  // the first page, so their threads may read it, and the robots.txt of its
  // origin (every address in it has that origin) is known by then.
  TWorkerPool::TRules Rules() const {
    TWorkerPool::TRules rules;
    rules.follows = [this](const TAddress& link, int depth) { return frontier_.Follows(link, depth); };
    rules.navigation_refusal = [this](const std::string& address) -> std::optional<std::string> {
      const std::optional<TScope>& scope = frontier_.Scope();
      if (!scope) return std::nullopt;
      const std::optional<TAddress> normal = NormalAddress(address);
      if (!normal) return "Navigates to " + address + ", which is no http or https address";
      if (!scope->Contains(*normal)) return "Navigates to " + normal->text + ", outside the crawl's scope";
      if (const TRobotsRules* robots = frontier_.ScopeRobots(); robots && !robots->Allows(normal->PathAndQuery()))
        return "Navigates to " + normal->text + ", which robots.txt disallows";
      return std::nullopt;
    };
    rules.resumes = frontier_.Resumes();
    return rules;
  }

  void Loop(TAddressSource* source) {
    try {
      Hand();
      for (;;) {
        if (cancel_.load() && !frontier_.Cancelling()) StartCancel(source);
        if (source) Feed(*source);
        TakeSearched();
        downloader_.Hold(!frontier_.Cancelling() && searching_ >= hold_at_);
        if (Done(source)) break;
        downloader_.Step(StepWait);
        if (progress_) progress_(Progress());
      }
      std::optional<TOutputMark> mark;
      workers_.Take(&mark);
      frontier_.End(mark, !source || source->ReadWhole());
    } catch (const ERunState& error) {
      // A run that cannot keep its state stops: what it does from here on
      // would be done again.
      state_error_ = error.what();
      StartCancel(source);
      while (!downloader_.Idle() || searching_ > 0) {
        downloader_.Step(StepWait);
        searching_ -= workers_.Take().size();
      }
    }
    if (progress_) progress_(Progress());
  }

  bool Done(TAddressSource* source) {
    if (source && !frontier_.Cancelling() && !source->Ended()) return false;
    return downloader_.Idle() && searching_ == 0 && frontier_.Parked() == 0;
  }

  // Lines until what waits could keep every download at once busy: with a
  // list sorted by host, the next hosts' addresses wait while the first
  // host's downloads run at its limit. Addresses only, within the bounds.
  void Feed(TAddressSource& source) {
    const auto jobs = static_cast<std::size_t>(settings_.limits.jobs);
    while (!frontier_.Cancelling() && downloader_.Queued() < MostAddressesAhead &&
           downloader_.QueuedBytes() < MostAddressBytesAhead &&
           downloader_.Running() + downloader_.Startable(jobs) < jobs) {
      std::optional<std::string> line = source.Next();
      if (!line) return;
      frontier_.Listed(std::move(*line));
      Hand();
    }
  }

  // What the frontier decided: its requests to the downloads, and the
  // records of addresses it never requests.
  void Hand() {
    for (TDownloadRequest& request : frontier_.TakeRequests()) downloader_.Add(std::move(request));
    for (const std::string& note : frontier_.TakeNotes())
      if (settings_.notice) settings_.notice(note);
    for (TFrontier::TRefusal& refusal : frontier_.TakeRefusals()) {
      TPageRecord record;
      record.final_address = refusal.address;
      record.address = std::move(refusal.address);
      record.depth = refusal.depth;
      record.SetReason(std::move(refusal.reason));
      workers_.Write(record);
      Deliver(std::move(record));
    }
  }

  // A download ended, on this thread; its request's kind says what it was.
  void Downloaded(std::uint64_t id, TFetchedPage page) {
    const TFrontier::TAsked* asked = frontier_.Asked(id);
    if (!asked) return;  // of no use any more
    switch (asked->kind) {
      case RequestKind::Robots:
        frontier_.RobotsCame(id, page);
        return Hand();
      case RequestKind::Sitemap:
        frontier_.SitemapCame(id, page);
        return Hand();
      case RequestKind::Page:
        return PageCame(id, *asked, std::move(page));
      case RequestKind::Browser:
        return;  // the frontier asks for none: their answers go to their pages in the browser
    }
  }

  void PageCame(std::uint64_t id, const TFrontier::TAsked& asked, TFetchedPage page) {
    if (++downloaded_ % CookieCheckPages == 0 && settings_.fetch.cookies->KeepWithinBound() && settings_.notice)
      settings_.notice("the pages set more than " + std::to_string(MostPageCookies) +
                       " cookies; the jar holds those of the cookie file alone again");
    TPageRecord record;
    record.address = asked.address;
    record.final_address = page.final_address.empty() ? asked.requested : page.final_address;
    record.depth = asked.depth;
    if (page.status > 0) record.status = page.status;
    record.fetched_at = page.fetched_at;
    if (!page.ok) {
      // A page a cancel cut short is better asked for again than written.
      if (frontier_.Cancelling() && frontier_.Resumes() && page.reason_code == TReasonCode::Cancelled)
        return frontier_.Abandoned(id);
      record.SetReason(page.Failure());
    } else if (page.status >= 400) {
      record.SetReason({StatusText(page.status), TReasonCode::HttpStatus});
    } else {
      ++searching_;
      workers_.Push({id, std::move(record), std::move(page), asked.requested});
      return;
    }
    workers_.Write(record);
    frontier_.Finished(id, record);
    Deliver(std::move(record));
  }

  void Deliver(TPageRecord record) {
    ++written_;
    if (record.Failed()) ++failed_;
    records_(std::move(record));
  }

  // The pages the workers handed back: their records, and for the crawl
  // their links; with a state, a commit now and then, with the output's
  // mark taken as they were handed back.
  //
  // The mark a commit keeps must count the records of exactly the pages it
  // counts as written: those handed back by the Take that took the mark,
  // and every record this thread wrote before it. So what waits to be
  // written goes out first, and the pages handed back write nothing more
  // (their links are never at depth 0, which alone gives a record unasked).
  void TakeSearched() {
    Hand();
    std::optional<TOutputMark> mark;
    std::vector<TWorkerPool::TSearched> searched = workers_.Take(&mark);
    for (TWorkerPool::TSearched& page : searched) {
      --searching_;
      if (page.abandoned) {
        frontier_.Abandoned(page.id);
        continue;
      }
      frontier_.Finished(page.id, page.record, page.follow);
      Deliver(std::move(page.record));
    }
    Hand();
    const auto now = std::chrono::steady_clock::now();
    if (frontier_.Resumes() && frontier_.Uncommitted() > 0 &&
        (now - last_commit_ >= CommitEvery || frontier_.Uncommitted() >= MostUncommitted)) {
      frontier_.Commit(mark);
      last_commit_ = now;
    }
  }

  void StartCancel(TAddressSource* source) {
    if (frontier_.Cancelling()) return;
    if (source) source->Stop();
    frontier_.Cancel(downloader_.Cancel());
  }

  const TRunSettings& settings_;
  const TRecordSink& records_;
  const TProgressSink& progress_;
  const std::atomic<bool>& cancel_;
  const std::chrono::steady_clock::time_point started_;
  TFrontier frontier_;
  std::size_t written_ = 0, failed_ = 0;
  std::size_t searching_ = 0;  // pages with the workers or not yet taken back
  std::size_t downloaded_ = 0;  // pages that came, for the cookie jar's bound
  const std::size_t hold_at_;
  std::chrono::steady_clock::time_point last_commit_;
  std::string state_error_;
  TDownloader downloader_;
  TDownloaderRequests browser_requests_{downloader_, settings_.fetch.cookies};  // the rendered pages' own
  TWorkerPool workers_;  // last: its threads use everything above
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

std::string TManyPagesRun::StateError() const { return state_ ? state_->StateError() : std::string(); }

bool TManyPagesRun::CouldRequest() const { return !state_ || state_->CouldRequest(); }

}  // namespace morvane
