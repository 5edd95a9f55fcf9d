// The workers of a many-pages run: threads that take the pages that came,
// render them where the run renders, search them, read the links they
// follow, and write their records out, each with extraction objects of its
// own compiled once for the run. See Run.h for the run around them and
// Frontier.h for what becomes of the links.
//
// Records go out in one order for the whole run: a worker writes its
// record and hands the page back under one lock, the run's thread writes
// its own records under the same lock, and Take hands the pages back with
// the output's mark taken under it too. So every record before the mark is
// of a page handed back by then, and none after it: the mark a state keeps
// with the pages handed back is where a resumed run's output goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/fetch/Download.h"
#include "app/page/PageExtraction.h"
#include "app/crawl/Address.h"
#include "app/crawl/Record.h"
#include "app/crawl/RunState.h"
#include "app/render/PageRequests.h"
#include "app/render/Renderer.h"

namespace morvane {

struct TRunSettings;

class TWorkerPool {
 public:
  // A page that came, for a worker to search, by its request's id.
  struct TJob {
    std::uint64_t id = 0;
    TPageRecord record;
    TFetchedPage page;
    std::string requested;  // as given to the download
  };
  // A page handed back: its record and the links it follows, by their
  // place in record.links (which holds each link once). An abandoned page
  // has no record written: a cancel cut its search short, and a resumed run
  // searches it again.
  struct TSearched {
    std::uint64_t id = 0;
    TPageRecord record;
    std::vector<std::size_t> follow;
    bool abandoned = false;
  };
  // What the run's rules say, asked from the workers' threads: whether a
  // link of a page at a depth is followed, and why a page in the browser
  // may not go to an address (nullopt: it may).
  struct TRules {
    std::function<bool(const TAddress& link, int depth)> follows;
    std::function<std::optional<std::string>(const std::string& address)> navigation_refusal;
    // Pages a cancel cut short are abandoned, not written as cancelled.
    bool resumes = false;
  };

  // One worker for each stop flag, which a cancel sets to end its search;
  // done is called, on a worker, whenever it hands a page back. What the
  // pages in the browser fetch goes through page_requests, which must
  // outlive the pool.
  TWorkerPool(const TRunSettings& settings, TRules rules, std::span<std::atomic<bool>> stops,
              const std::atomic<bool>& cancel, std::function<void()> done, TPageRequests& page_requests);
  // The workers finish the pages they have; those waiting are dropped.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  void Push(TJob job);
  // The pages handed back since the last Take, in the order they were; with
  // mark, the output's mark at that moment.
  std::vector<TSearched> Take(std::optional<TOutputMark>* mark = nullptr);
  // A record of the run's own thread, written in turn with the workers'.
  void Write(const TPageRecord& record);

 private:
  // The queue between the run and the workers; Pop waits for a job or the
  // close. Waking a thread costs the waker dearly, so a push wakes a
  // waiting worker only when none is already on its way, and a worker that
  // takes a job wakes the next while more are waiting: the run's thread
  // wakes about one worker for each burst of pages, not one for each page.
  class TJobQueue {
   public:
    void Push(TJob job);
    std::optional<TJob> Pop();
    void Close();

   private:
    bool WakeOne();  // under the mutex: whether to wake a waiting worker

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<TJob> jobs_;
    std::size_t idle_ = 0;  // workers waiting
    bool waking_ = false;   // one of them was woken and has not yet taken a job
    bool closed_ = false;
  };

  void Work(std::atomic<bool>& stop);
  bool Render(TJob& job);
  TSearched Search(TPageExtractor& extractor, std::atomic<bool>& stop, TJob job);
  void SearchPage(TPageExtractor& extractor, TFetchedPage page, TSearched& searched);
  static TPageRecord FailedSearch(TPageRecord searched, TReason reason);
  void WriteOut(const TPageRecord& record) const;

  const TRunSettings& settings_;
  const TRules rules_;
  const std::atomic<bool>& cancel_;
  const std::function<void()> done_;
  TPageRequests& page_requests_;
  std::optional<TRenderer> renderer_;  // the workers'
  TResolutionCache resolutions_;       // the workers'
  TJobQueue jobs_;
  std::mutex searched_mutex_;  // the searched pages, and every record's way out
  std::vector<TSearched> searched_;
  std::vector<std::thread> workers_;  // last: they use everything above
};

}  // namespace morvane
