// TDownloader: requests wait in one queue per host; a host may start its
// next one when it runs fewer than per_host and its delay has passed, the
// hosts taking turns by the order of Add.
#include "app/crawl/Downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

#include "app/EasyTransfer.h"
#include "app/crawl/Robots.h"

namespace morvane {

namespace {

using TClock = std::chrono::steady_clock;

// The host name of an address, in lower case; "" when it has none.
std::string HostOf(const std::string& address) {
  CURLU* url = curl_url();
  std::string host;
  char* text = nullptr;
  if (url && curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
    host = text;
    curl_free(text);
  }
  curl_url_cleanup(url);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return host;
}

TFetchSettings RobotsSettings(TFetchSettings settings) {
  settings.max_page_bytes = MostRobotsBytes;
  settings.max_redirects = RobotsRedirects;
  return settings;
}

}  // namespace

struct TDownloader::TActive {
  TDownloadRequest request;
  std::string host;
  std::unique_ptr<TEasyTransfer> transfer;
  std::uint64_t bytes = 0;  // of the current hop, as last told
};

TDownloader::TDownloader(TFetchSettings settings, TDownloadLimits limits,
                         TRedirectCheck redirect_check, TFinished finished)
    : settings_(std::move(settings)),
      robots_settings_(RobotsSettings(settings_)),
      limits_(limits),
      redirect_check_(std::move(redirect_check)),
      finished_(std::move(finished)) {
  if (!CurlReady()) return;
  multi_ = curl_multi_init();
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, limits_.jobs);
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, limits_.per_host);
}

TDownloader::~TDownloader() {
  for (const auto& [handle, active] : active_) curl_multi_remove_handle(multi_, handle);
  active_.clear();
  spare_.clear();
  if (multi_) curl_multi_cleanup(multi_);
}

void TDownloader::Add(TDownloadRequest request) {
  std::string host = HostOf(request.address);
  hosts_[host].waiting.emplace_back(added_++, std::move(request));
  ++queued_;
}

void TDownloader::Wake() {
  woken_.store(true);
  if (multi_ && waiting_.load()) curl_multi_wakeup(multi_);
}

std::deque<TDownloadRequest> TDownloader::Cancel() {
  cancelled_.store(true);
  std::vector<std::pair<std::uint64_t, TDownloadRequest>> waiting;
  for (auto& [name, host] : hosts_) {
    for (auto& entry : host.waiting) waiting.push_back(std::move(entry));
    host.waiting.clear();
  }
  queued_ = 0;
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::deque<TDownloadRequest> given_back;
  for (auto& entry : waiting) given_back.push_back(std::move(entry.second));
  return given_back;
}

void TDownloader::StartWhatMay() {
  while (!held_ && static_cast<long>(active_.size()) < limits_.jobs && queued_ > 0) {
    const TClock::time_point now = TClock::now();
    std::map<std::string, THost>::iterator next = hosts_.end();
    for (auto it = hosts_.begin(); it != hosts_.end(); ++it) {
      const THost& host = it->second;
      if (host.waiting.empty() || host.running >= limits_.per_host || now < host.next_start)
        continue;
      if (next == hosts_.end() || host.waiting.front().first < next->second.waiting.front().first)
        next = it;
    }
    if (next == hosts_.end()) return;
    TDownloadRequest request = std::move(next->second.waiting.front().second);
    next->second.waiting.pop_front();
    --queued_;
    next->second.next_start = now + limits_.delay;
    Start(next->first, std::move(request));
  }
}

void TDownloader::Start(const std::string& host, TDownloadRequest request) {
  auto active = std::make_unique<TActive>();
  const bool robots = request.kind == RequestKind::Robots;
  if (!robots && !spare_.empty()) {
    active->transfer = std::move(spare_.back());
    spare_.pop_back();
  } else {
    active->transfer = std::make_unique<TEasyTransfer>(
        robots ? robots_settings_ : settings_, cancelled_, RedirectMode::Stop,
        robots ? OverBound::KeepPart : OverBound::Refuse, ReadPieces::Large);
  }
  TActive* raw = active.get();
  active->transfer->SetProgress([this, raw](std::uint64_t bytes) {
    if (bytes < raw->bytes) raw->bytes = 0;  // a new hop
    if (bytes_) bytes_(bytes - raw->bytes);
    raw->bytes = bytes;
  });
  if (!multi_ || !active->transfer->Begin(request.address) ||
      curl_multi_add_handle(multi_, active->transfer->Handle()) != CURLM_OK) {
    TFetchedPage page = active->transfer->Finish(CURLE_OK);
    if (page.ok) {
      page = TFetchedPage();
      page.error = "libcurl could not start the download";
    }
    finished_(request.id, std::move(page));
    return;
  }
  active->request = std::move(request);
  active->host = host;
  ++hosts_[host].running;
  void* handle = active->transfer->Handle();
  active_.emplace(handle, std::move(active));
}

std::chrono::milliseconds TDownloader::UntilNextStart(std::chrono::milliseconds wait) const {
  if (held_ || static_cast<long>(active_.size()) >= limits_.jobs) return wait;
  const TClock::time_point now = TClock::now();
  for (const auto& [name, host] : hosts_) {
    if (host.waiting.empty() || host.running >= limits_.per_host) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(host.next_start - now);
    wait = std::min(wait, std::max(until, std::chrono::milliseconds(0)));
  }
  return wait;
}

void TDownloader::Step(std::chrono::milliseconds wait) {
  if (!multi_) {
    // Without libcurl every request fails at once.
    while (queued_ > 0) StartWhatMay();
    return;
  }
  StartWhatMay();
  int running = 0;
  curl_multi_perform(multi_, &running);
  TakeFinished();
  StartWhatMay();
  waiting_.store(true);
  if (woken_.exchange(false)) wait = std::chrono::milliseconds(0);
  curl_multi_poll(multi_, nullptr, 0, static_cast<int>(UntilNextStart(wait).count()), nullptr);
  waiting_.store(false);
  curl_multi_perform(multi_, &running);
  TakeFinished();
}

void TDownloader::TakeFinished() {
  std::vector<std::pair<CURL*, CURLcode>> done;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left))
    if (message->msg == CURLMSG_DONE) done.emplace_back(message->easy_handle, message->data.result);
  for (const auto& [handle, code] : done) Finished(handle, code);
}

void TDownloader::Finished(void* handle, int result) {
  const auto found = active_.find(handle);
  if (found == active_.end()) return;
  TActive& active = *found->second;
  curl_multi_remove_handle(multi_, handle);
  const auto code = static_cast<CURLcode>(result);
  std::optional<std::string> refusal;
  if (const std::string target = active.transfer->RedirectTarget(code); !target.empty()) {
    if (active.request.kind == RequestKind::Page && redirect_check_)
      refusal = redirect_check_(active.request.id, target);
    if (!refusal && active.transfer->FollowRedirect() &&
        curl_multi_add_handle(multi_, handle) == CURLM_OK)
      return;
  }
  TFetchedPage page = active.transfer->Finish(code);
  if (refusal) {
    page.ok = false;
    page.partial = false;
    page.body.clear();
    page.error = *refusal;
  }
  const std::uint64_t id = active.request.id;
  --hosts_[active.host].running;
  // A page's handle serves the next page: setting one up costs more than
  // many a small page's download.
  if (active.request.kind == RequestKind::Page) spare_.push_back(std::move(active.transfer));
  active_.erase(found);
  finished_(id, std::move(page));
}

}  // namespace morvane
