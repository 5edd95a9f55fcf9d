// TDownloader: requests wait in one queue per host; a host may start its
// next one when it runs fewer than per_host and its delay has passed (with a
// delay, counted from when its lane confirmed the last start), the hosts
// taking turns by the order of Add. A start goes to the lane that ran the
// host last, for its connections, else to the lane whose download just
// ended, else to the lane with the most room. A lane's reports are read on
// its own thread, under the lock; what only the caller may do (a redirect's
// check, the finished callback) waits there for Step. A Browser request's
// place in the order is before every other kind's, so that it goes first
// in its host's queue and among the hosts.
#include "app/crawl/Downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/fetch/EasyTransfer.h"
#include "app/crawl/Address.h"
#include "app/crawl/Robots.h"
#include "app/crawl/Sitemap.h"

namespace morvane {

namespace {

using TClock = std::chrono::steady_clock;

TFetchSettings RobotsSettings(TFetchSettings settings) {
  settings.max_page_bytes = MostRobotsBytes;
  settings.max_redirects = RobotsRedirects;
  settings.total_timeout_seconds =
      settings.total_timeout_seconds > 0 ? std::min(settings.total_timeout_seconds, MostRobotsSeconds)
                                         : MostRobotsSeconds;
  return settings;
}

TFetchSettings SitemapSettings(TFetchSettings settings) {
  settings.max_page_bytes = MostSitemapBytes;
  return settings;
}

// Lanes past this many bring no more: the sockets' work is shared out long
// before, and each lane is a thread.
constexpr long MostLanes = 16;

// Where the order of the kinds other than Browser begins.
constexpr std::uint64_t LaterOrder = 1ull << 62;

bool Urgent(std::uint64_t order) { return order < LaterOrder; }

TFetchedPage Unstarted(std::string reason, TReasonCode code = TReasonCode::Other) {
  TFetchedPage page;
  page.error = std::move(reason);
  page.reason_code = code;
  return page;
}

long LaneCount(const TDownloadLimits& limits) {
  const long jobs = std::max(limits.jobs, 1L);
  const long lanes = limits.lanes > 0 ? limits.lanes : (jobs + JobsPerLane - 1) / JobsPerLane;
  return std::clamp(lanes, 1L, std::min(jobs, MostLanes));
}

}  // namespace

struct TDownloader::TActive {
  TDownloadRequest request;
  std::string host;
  std::size_t lane = 0;
  bool began = false;  // its lane confirmed the start (told only with a delay)
  std::unique_ptr<TEasyTransfer> transfer;
  std::uint64_t bytes = 0;  // of the current hop, as last told; on the lane's thread
};

TDownloader::TDownloader(TFetchSettings settings, TDownloadLimits limits,
                         TRedirectCheck redirect_check, TFinished finished)
    : settings_(std::move(settings)),
      robots_settings_(RobotsSettings(settings_)),
      sitemap_settings_(SitemapSettings(settings_)),
      limits_(limits),
      redirect_check_(std::move(redirect_check)),
      finished_(std::move(finished)) {
  if (!CurlReady()) return;
  const long jobs = std::max(limits_.jobs, 1L);
  const long count = LaneCount(limits_);
  const bool tell_begins = limits_.delay.count() > 0;
  for (long i = 0; i < count; ++i) {
    const long most = jobs / count + (i < jobs % count ? 1 : 0);
    TTransferLane::TReports reports = [this, lane = static_cast<std::size_t>(i)](
                                          std::vector<TTransferLane::TReport>& told) {
      Reported(lane, told);
    };
    auto lane = std::make_unique<TTransferLane>(most, std::min(limits_.per_host, most), tell_begins,
                                                std::move(reports));
    if (!lane->Ready()) {
      lanes_.clear();
      return;
    }
    lanes_.push_back({std::move(lane), most, 0});
  }
  for (std::size_t i = 1; i < lanes_.size(); ++i) lanes_[i].lane->RunOnOwnThread();
}

TDownloader::~TDownloader() {
  // The lanes of their own threads first: they use the rest.
  for (std::size_t i = lanes_.size(); i > 1; --i) lanes_[i - 1].lane.reset();
  lanes_.clear();
}

void TDownloader::Add(TDownloadRequest request) {
  const bool urgent = request.kind == RequestKind::Browser;
  if (urgent && !Ready()) {
    request.done(Unstarted("libcurl could not be set up"));
    return;
  }
  std::string host = SiteOf(request.address);
  std::vector<TDone> done;
  {
    std::lock_guard lock(mutex_);
    const THosts::iterator waiting = hosts_.try_emplace(std::move(host)).first;
    auto& queue = waiting->second.waiting;
    if (queue.empty()) waiting_hosts_.push_back(waiting);
    queued_bytes_ += request.address.size();
    const std::uint64_t order = added_++ + (urgent ? 0 : LaterOrder);
    // After the urgent ones already waiting, before the rest.
    const auto place = urgent ? std::find_if(queue.begin(), queue.end(),
                                             [](const auto& entry) { return !Urgent(entry.first); })
                              : queue.end();
    queue.emplace(place, order, std::move(request));
    ++queued_;
    if (urgent) {
      ++urgent_queued_;
      StartWhatMay();
    }
    done.swap(done_);
  }
  Tell(done);
}

void TDownloader::Wake() {
  if (Ready()) lanes_.front().lane->Wake();
}

void TDownloader::Hold(bool hold) {
  std::lock_guard lock(mutex_);
  held_ = hold;
}

std::size_t TDownloader::Running() const {
  std::lock_guard lock(mutex_);
  return active_.size() + came_.size();
}

std::size_t TDownloader::Queued() const {
  std::lock_guard lock(mutex_);
  return queued_;
}

std::size_t TDownloader::QueuedBytes() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

std::size_t TDownloader::Startable(std::size_t most) const {
  std::lock_guard lock(mutex_);
  std::size_t startable = 0;
  // Hosts without room are at most the downloads at once, so the walk stops
  // soon however many hosts wait.
  for (const THosts::iterator waiting : waiting_hosts_) {
    const THost& host = waiting->second;
    const long room = limits_.per_host - host.running;
    if (room > 0) startable += std::min(host.waiting.size(), static_cast<std::size_t>(room));
    if (startable >= most) return most;
  }
  return startable;
}

bool TDownloader::Idle() const {
  std::lock_guard lock(mutex_);
  return active_.empty() && queued_ == 0 && came_.empty() && done_.empty() && redirects_.empty();
}

std::deque<TDownloadRequest> TDownloader::Cancel() {
  std::deque<TDownloadRequest> waiting;
  {
    // Under the lock, so that no lane starts one of them after the flag.
    std::lock_guard lock(mutex_);
    cancelled_.store(true);
    waiting = TakeWaiting();
  }
  // The transfers look at the flag when their lanes next move them on.
  for (TLaneShare& share : lanes_) share.lane->Wake();
  std::deque<TDownloadRequest> given_back;
  for (TDownloadRequest& request : waiting) {
    if (request.kind == RequestKind::Browser)
      request.done(Unstarted("The download was cancelled", TReasonCode::Cancelled));
    else
      given_back.push_back(std::move(request));
  }
  return given_back;
}

std::deque<TDownloadRequest> TDownloader::TakeWaiting() {
  std::vector<std::pair<std::uint64_t, TDownloadRequest>> waiting;
  for (const THosts::iterator host : waiting_hosts_) {
    for (auto& entry : host->second.waiting) waiting.push_back(std::move(entry));
    host->second.waiting.clear();
  }
  waiting_hosts_.clear();
  queued_ = 0;
  urgent_queued_ = 0;
  queued_bytes_ = 0;
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::deque<TDownloadRequest> taken;
  for (auto& entry : waiting) taken.push_back(std::move(entry.second));
  return taken;
}

// A Hold keeps back all but the Browser requests.
bool TDownloader::MayStartNext(const THost& host) const {
  return !held_ || Urgent(host.waiting.front().first);
}

void TDownloader::StartWhatMay(std::optional<std::size_t> freed_lane) {
  const auto jobs = static_cast<std::size_t>(std::max(limits_.jobs, 1L));
  // A page that came is held until Step hands it over: it counts as a
  // download, so that no more pages are in memory than downloads at once.
  // While held, the walk below is for the Browser requests alone.
  while (active_.size() + came_.size() < jobs && queued_ > 0 && (!held_ || urgent_queued_ > 0)) {
    const TClock::time_point now = TClock::now();
    std::size_t next = waiting_hosts_.size();
    for (std::size_t i = 0; i < waiting_hosts_.size(); ++i) {
      const THost& host = waiting_hosts_[i]->second;
      if (host.running >= limits_.per_host || host.starting || now < host.next_start ||
          !MayStartNext(host))
        continue;
      if (next == waiting_hosts_.size() ||
          host.waiting.front().first < waiting_hosts_[next]->second.waiting.front().first)
        next = i;
    }
    if (next == waiting_hosts_.size()) return;
    const THosts::iterator chosen = waiting_hosts_[next];
    THost& host = chosen->second;
    TDownloadRequest request = std::move(host.waiting.front().second);
    host.waiting.pop_front();
    if (host.waiting.empty()) {
      // The order of the list does not count: the earliest request decides.
      waiting_hosts_[next] = waiting_hosts_.back();
      waiting_hosts_.pop_back();
    }
    --queued_;
    queued_bytes_ -= request.address.size();
    if (request.kind == RequestKind::Browser) --urgent_queued_;
    if (request.allowance && request.allowance->Ended()) {
      // Its page is done: it costs its host no start.
      Ends(request, Unstarted("The download was cancelled", TReasonCode::Cancelled));
      continue;
    }
    host.next_start = now + limits_.delay;
    Start(chosen->first, std::move(request), LaneFor(host, freed_lane));
  }
}

std::size_t TDownloader::LaneFor(const THost& host, std::optional<std::size_t> freed_lane) const {
  const auto has_room = [this](std::size_t lane) { return lanes_[lane].running < lanes_[lane].most; };
  if (has_room(host.lane)) return host.lane;
  if (freed_lane && has_room(*freed_lane)) return *freed_lane;
  std::size_t best = 0;
  for (std::size_t i = 1; i < lanes_.size(); ++i)
    if (lanes_[i].most - lanes_[i].running > lanes_[best].most - lanes_[best].running) best = i;
  return best;
}

void TDownloader::Ends(TDownloadRequest& request, TFetchedPage page) {
  if (request.done)
    done_.push_back({std::move(request.done), std::move(page)});
  else
    came_.push_back({request.id, std::move(page)});
}

void TDownloader::Start(const std::string& host, TDownloadRequest request, std::size_t lane) {
  auto active = std::make_unique<TActive>();
  const bool page = request.kind == RequestKind::Page;
  const bool browser = request.kind == RequestKind::Browser;
  if (page && !spare_.empty()) {
    active->transfer = std::move(spare_.back());
    spare_.pop_back();
  } else {
    // Robots.txt and sitemaps are read as far as their bounds, for their heads.
    const TFetchSettings& settings = page || browser                       ? settings_
                                     : request.kind == RequestKind::Robots ? robots_settings_
                                                                           : sitemap_settings_;
    active->transfer = std::make_unique<TEasyTransfer>(
        settings, cancelled_, RedirectMode::Stop,
        page || browser ? OverBound::Refuse : OverBound::KeepPart, ReadPieces::Large);
    if (browser) active->transfer->SetRequest(*request.parts, request.allowance.get());
  }
  TActive* raw = active.get();
  active->transfer->SetProgress([this, raw](std::uint64_t bytes) {
    if (bytes < raw->bytes) raw->bytes = 0;  // a new hop
    bytes_ += bytes - raw->bytes;
    raw->bytes = bytes;
  });
  if (!active->transfer->Begin(request.address)) {
    TFetchedPage page = active->transfer->Finish(CURLE_OK);
    if (page.ok) page = Unstarted("libcurl could not start the download");
    Ends(request, std::move(page));
    return;
  }
  active->request = std::move(request);
  active->host = host;
  active->lane = lane;
  THost& counts = hosts_[host];
  ++counts.running;
  counts.lane = lane;
  counts.starting = limits_.delay.count() > 0;
  ++lanes_[lane].running;
  CURL* handle = active->transfer->Handle();
  active_.emplace(handle, std::move(active));
  lanes_[lane].lane->Give(handle);
}

std::chrono::milliseconds TDownloader::UntilNextStart(std::chrono::milliseconds wait) const {
  std::lock_guard lock(mutex_);
  if (static_cast<long>(active_.size() + came_.size()) >= limits_.jobs || !came_.empty() ||
      !redirects_.empty() || (held_ && urgent_queued_ == 0))
    return !came_.empty() || !redirects_.empty() ? std::chrono::milliseconds(0) : wait;
  const TClock::time_point now = TClock::now();
  for (const THosts::iterator waiting : waiting_hosts_) {
    const THost& host = waiting->second;
    // A host whose start is not yet confirmed is woken by its lane's report.
    if (host.running >= limits_.per_host || host.starting || !MayStartNext(host)) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(host.next_start - now);
    wait = std::min(wait, std::max(until, std::chrono::milliseconds(0)));
  }
  return wait;
}

void TDownloader::Step(std::chrono::milliseconds wait) {
  if (!Ready()) {
    // Without libcurl every request fails at once, and a failure may add more.
    while (Queued() > 0) {
      std::deque<TDownloadRequest> failed;
      {
        std::lock_guard lock(mutex_);
        failed = TakeWaiting();
      }
      for (TDownloadRequest& request : failed) finished_(request.id, Unstarted("libcurl could not be set up"));
    }
    return;
  }
  TTransferLane& own = *lanes_.front().lane;
  {
    std::lock_guard lock(mutex_);
    StartWhatMay();
  }
  own.Perform();
  HandOver();
  own.Wait(UntilNextStart(wait));
  own.Perform();
  HandOver();
}

void TDownloader::Reported(std::size_t lane, std::vector<TTransferLane::TReport>& reports) {
  bool for_step = false;
  std::vector<TDone> done;
  {
    std::lock_guard lock(mutex_);
    for (const TTransferLane::TReport& report : reports) {
      switch (report.kind) {
        case TTransferLane::TReport::Kind::Began:
          Began(report.handle, report.at);
          break;
        case TTransferLane::TReport::Kind::Ended:
          Ended(report.handle, report.code);
          break;
        case TTransferLane::TReport::Kind::Refused:
          Refused(report.handle);
          break;
      }
    }
    StartWhatMay(lane);
    for_step = !came_.empty() || !redirects_.empty();
    done.swap(done_);
  }
  Tell(done);
  // The first lane is the caller's thread, which hands over after it performs.
  if (for_step && lane != 0) Wake();
}

void TDownloader::Tell(std::vector<TDone>& done) {
  for (TDone& request : done) request.done(std::move(request.page));
}

void TDownloader::Began(CURL* handle, TClock::time_point at) {
  const auto found = active_.find(handle);
  // A redirect's next hop starts no new download.
  if (found == active_.end() || std::exchange(found->second->began, true)) return;
  THost& host = hosts_[found->second->host];
  host.starting = false;
  host.next_start = at + limits_.delay;
}

void TDownloader::Ended(CURL* handle, CURLcode code) {
  const auto found = active_.find(handle);
  if (found == active_.end()) return;
  TActive& active = *found->second;
  // A Browser request's redirect is its answer: the browser asks again.
  if (std::string target = active.request.kind == RequestKind::Browser ? "" : active.transfer->RedirectTarget(code);
      !target.empty()) {
    // A page's target is the caller's to judge; robots.txt and sitemaps go
    // anywhere.
    if (active.request.kind == RequestKind::Page && redirect_check_) {
      redirects_.push_back({handle, code, active.request.id, std::move(target)});
      return;
    }
    if (active.transfer->FollowRedirect()) {
      lanes_[active.lane].lane->Give(handle);
      return;
    }
  }
  Came(found, active.transfer->Finish(code));
}

void TDownloader::Refused(CURL* handle) {
  const auto found = active_.find(handle);
  if (found == active_.end()) return;
  if (!found->second->began) hosts_[found->second->host].starting = false;
  TFetchedPage page = found->second->transfer->Finish(CURLE_OK);
  if (page.ok) page = Unstarted("libcurl could not start the download");
  Came(found, std::move(page));
}

void TDownloader::Came(TActives::iterator found, TFetchedPage page) {
  TActive& active = *found->second;
  Ends(active.request, std::move(page));
  --hosts_[active.host].running;
  --lanes_[active.lane].running;
  // A page's handle serves the next page: setting one up costs more than
  // many a small page's download.
  if (active.request.kind == RequestKind::Page) spare_.push_back(std::move(active.transfer));
  active_.erase(found);
}

void TDownloader::HandOver() {
  std::vector<TRedirect> redirects;
  {
    std::lock_guard lock(mutex_);
    redirects.swap(redirects_);
  }
  for (const TRedirect& redirect : redirects)
    FollowOrEnd(redirect, redirect_check_(redirect.id, redirect.target));
  std::vector<TCame> came;
  std::vector<TDone> done;
  {
    std::lock_guard lock(mutex_);
    came.swap(came_);
    // Room in the queue of pages that came may let more start.
    StartWhatMay();
    done.swap(done_);
  }
  Tell(done);
  for (TCame& page : came) finished_(page.id, std::move(page.page));
}

void TDownloader::FollowOrEnd(const TRedirect& redirect, std::optional<TReason> refusal) {
  std::lock_guard lock(mutex_);
  const auto found = active_.find(redirect.handle);
  if (found == active_.end()) return;
  TActive& active = *found->second;
  if (!refusal && active.transfer->FollowRedirect()) {
    lanes_[active.lane].lane->Give(redirect.handle);
    return;
  }
  TFetchedPage page = active.transfer->Finish(redirect.code);
  if (refusal) {
    page.ok = false;
    page.partial = false;
    page.body.clear();
    page.error = std::move(refusal->text);
    page.reason_code = refusal->code;
    page.refused_target = redirect.target;
  }
  Came(found, std::move(page));
}

}  // namespace morvane
