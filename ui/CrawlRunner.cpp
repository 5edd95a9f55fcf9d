/*
 * Moves a crawl to a worker thread and its results back: Start gives each run a fresh mailbox, the
 * worker posts records, progress and the end into it, and Abandon detaches it so that late posts
 * go nowhere.
 */
#include "ui/CrawlRunner.h"

namespace morvane {

TCrawlRunner::~TCrawlRunner() {
  Abandon();
  if (thread_.joinable()) thread_.join();
}

bool TCrawlRunner::Start(TRunSettings settings, std::string start, TRecordShown record,
                         TProgressShown progress, std::function<void()> finished) {
  if (running_.load()) return false;
  // An ended crawl's thread still has to be joined: assigning to a joinable std::thread calls
  // std::terminate.
  if (thread_.joinable()) thread_.join();
  mailbox_ = std::make_shared<TRequestMailbox>(receiver_);
  auto mailbox = mailbox_;
  auto on_record = [mailbox, record = std::move(record)](TPageRecord page) {
    mailbox->Post([record, page = std::move(page)]() mutable { record(std::move(page)); });
  };
  run_ = std::make_unique<TManyPagesRun>(std::move(settings), on_record,
                                         RelayLatest<TRunProgress>(mailbox, std::move(progress)));
  running_ = true;
  thread_ = std::thread([this, mailbox, start = std::move(start), finished = std::move(finished)] {
    try {
      run_->Crawl(start);
    } catch (...) {
      // The run reports what goes wrong in its records; a thread must not
      // let go of an exception all the same.
    }
    // Cleared before the post, so that finished may call Start again.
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
