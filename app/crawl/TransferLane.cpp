// TTransferLane: the multi handle's loop, and the handing over of handles
// between the giver's thread and the lane's.
#include "app/crawl/TransferLane.h"

namespace morvane {

namespace {

using namespace std::chrono_literals;

// How long a lane of its own waits when nothing happens: also how soon its
// transfers look at a cancel that came without a Wake.
constexpr auto OwnThreadWait = 100ms;

}  // namespace

TTransferLane::TTransferLane(long most, long most_per_host, bool tell_begins, TReports reports)
    : tell_begins_(tell_begins), reports_(std::move(reports)), multi_(curl_multi_init()) {
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, most);
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, most_per_host);
}

TTransferLane::~TTransferLane() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    Wake();
    thread_.join();
  }
  if (!multi_) return;
  for (CURL* handle : running_) curl_multi_remove_handle(multi_, handle);
  curl_multi_cleanup(multi_);
}

void TTransferLane::Give(CURL* handle) {
  {
    std::lock_guard lock(mutex_);
    given_.push_back(handle);
  }
  Wake();
}

void TTransferLane::Wake() {
  woken_.store(true);
  if (multi_ && waiting_.load()) curl_multi_wakeup(multi_);
}

void TTransferLane::Perform() {
  std::vector<CURL*> given;
  {
    std::lock_guard lock(mutex_);
    given.swap(given_);
  }
  std::vector<TReport> reports;
  for (CURL* handle : given) {
    if (!multi_ || curl_multi_add_handle(multi_, handle) != CURLM_OK) {
      reports.push_back({handle, TReport::Kind::Refused, CURLE_OK, {}});
      continue;
    }
    running_.insert(handle);
    if (tell_begins_) reports.push_back({handle, TReport::Kind::Began, CURLE_OK, TClock::now()});
  }
  if (!running_.empty()) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    // A message does not outlive the removal of its handle: read them all first.
    std::vector<TReport> ended;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
      if (message->msg == CURLMSG_DONE)
        ended.push_back({message->easy_handle, TReport::Kind::Ended, message->data.result, {}});
    for (const TReport& report : ended) {
      curl_multi_remove_handle(multi_, report.handle);
      running_.erase(report.handle);
      reports.push_back(report);
    }
  }
  if (!reports.empty()) reports_(reports);
}

void TTransferLane::Wait(std::chrono::milliseconds wait) {
  waiting_.store(true);
  if (!woken_.exchange(false) && multi_)
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  waiting_.store(false);
}

void TTransferLane::RunOnOwnThread() {
  thread_ = std::thread([this] { Loop(); });
}

void TTransferLane::Loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    Perform();
    Wait(OwnThreadWait);
  }
}

}  // namespace morvane
