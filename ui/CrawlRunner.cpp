#include "ui/CrawlRunner.h"

#include <mutex>

namespace morvane {

namespace {

// The latest progress of a crawl, posted once until the window has shown it.
struct TLatestProgress {
  std::mutex mutex;
  TRunProgress progress;
  bool waiting = false;
};

}  // namespace

TCrawlRunner::~TCrawlRunner() {
  Abandon();
  if (thread_.joinable()) thread_.join();
}

bool TCrawlRunner::Start(TRunSettings settings, std::string start, TRecordShown record,
                         TProgressShown progress, std::function<void()> finished) {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();
  mailbox_ = std::make_shared<TRequestMailbox>(receiver_);
  auto latest = std::make_shared<TLatestProgress>();
  auto mailbox = mailbox_;
  auto on_record = [mailbox, record = std::move(record)](TPageRecord page) {
    mailbox->Post([record, page = std::move(page)]() mutable { record(std::move(page)); });
  };
  auto on_progress = [mailbox, latest, progress = std::move(progress)](const TRunProgress& now) {
    std::lock_guard lock(latest->mutex);
    latest->progress = now;
    if (latest->waiting) return;
    latest->waiting = true;
    mailbox->Post([latest, progress] {
      TRunProgress shown;
      {
        std::lock_guard lock(latest->mutex);
        shown = latest->progress;
        latest->waiting = false;
      }
      progress(shown);
    });
  };
  run_ = std::make_unique<TManyPagesRun>(std::move(settings), on_record, on_progress);
  running_ = true;
  thread_ = std::thread([this, mailbox, start = std::move(start), finished = std::move(finished)] {
    try {
      run_->Crawl(start);
    } catch (...) {
      // The run reports what goes wrong in its records; a thread must not
      // let go of an exception all the same.
    }
    running_ = false;
    mailbox->Post(finished);
  });
  return true;
}

void TCrawlRunner::Cancel() {
  if (run_) run_->Cancel();
}

void TCrawlRunner::Abandon() {
  if (mailbox_) mailbox_->Detach();
  Cancel();
}

}  // namespace morvane
