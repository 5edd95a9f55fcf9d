// Runs one site crawl at a time on a thread of its own, so that the window
// stays live; each record and the progress reach the receiver's thread
// through a mailbox. See app/crawl/Run.h for the crawl itself.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/crawl/Run.h"
#include "ui/RequestMailbox.h"

namespace morvane {

class TCrawlRunner {
 public:
  using TRecordShown = std::function<void(TPageRecord record)>;
  using TProgressShown = std::function<void(const TRunProgress& progress)>;

  explicit TCrawlRunner(QObject* receiver) : receiver_(receiver) {}
  // Cancels a running crawl and waits for its thread: the downloads end at
  // once, the pages already in hand are searched first.
  ~TCrawlRunner();
  TCrawlRunner(const TCrawlRunner&) = delete;
  TCrawlRunner& operator=(const TCrawlRunner&) = delete;

  bool Running() const { return running_.load(); }

  // Crawls from start; on the receiver's thread, record and progress are
  // called as pages finish (progress at most once a turn of its event loop)
  // and finished once the crawl has ended. False while a crawl runs.
  bool Start(TRunSettings settings, std::string start, TRecordShown record, TProgressShown progress,
             std::function<void()> finished);
  // From the receiver's thread: no new request starts, and finished comes
  // once the pages in hand are searched.
  void Cancel();
  // Cancels, and no call reaches the receiver any more: for a closing window.
  void Abandon();

 private:
  QObject* receiver_;
  std::shared_ptr<TRequestMailbox> mailbox_;
  std::unique_ptr<TManyPagesRun> run_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace morvane
