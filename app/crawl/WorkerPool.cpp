// TWorkerPool: the jobs go through one queue to the workers and come back
// through one list, under the lock every record goes out under.
#include "app/crawl/WorkerPool.h"

#include "app/crawl/Links.h"
#include "app/page/PagePipeline.h"
#include "app/crawl/Run.h"

namespace morvane {

// ---- the queue

void TWorkerPool::TJobQueue::Push(TJob job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake = WakeOne();
  }
  if (wake) ready_.notify_one();
}

std::optional<TWorkerPool::TJob> TWorkerPool::TJobQueue::Pop() {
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

void TWorkerPool::TJobQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
}

bool TWorkerPool::TJobQueue::WakeOne() {
  if (idle_ == 0 || waking_) return false;
  waking_ = true;
  return true;
}

// ---- the pool

TWorkerPool::TWorkerPool(const TRunSettings& settings, TRules rules, std::span<std::atomic<bool>> stops,
                         const std::atomic<bool>& cancel, std::function<void()> done,
                         TPageRequests& page_requests)
    : settings_(settings),
      rules_(std::move(rules)),
      cancel_(cancel),
      done_(std::move(done)),
      page_requests_(page_requests) {
  if (settings.render) renderer_.emplace(*settings.render);
  for (std::atomic<bool>& stop : stops) workers_.emplace_back([this, &stop] { Work(stop); });
}

TWorkerPool::~TWorkerPool() {
  jobs_.Close();
  for (std::thread& worker : workers_) worker.join();
}

void TWorkerPool::Push(TJob job) { jobs_.Push(std::move(job)); }

std::vector<TWorkerPool::TSearched> TWorkerPool::Take(std::optional<TOutputMark>* mark) {
  std::vector<TSearched> searched;
  std::lock_guard lock(searched_mutex_);
  searched.swap(searched_);
  if (mark && settings_.output_mark) *mark = settings_.output_mark();
  return searched;
}

void TWorkerPool::Write(const TPageRecord& record) {
  std::lock_guard lock(searched_mutex_);
  WriteOut(record);
}

void TWorkerPool::WriteOut(const TPageRecord& record) const {
  if (settings_.write) settings_.write(record);
}

// A worker: its own extraction objects, compiled once for the run, and its
// own flag, which a cancel sets to end the search under way.
void TWorkerPool::Work(std::atomic<bool>& stop) {
  TPageExtractor extractor(settings_.patterns, TPatternObjects::Kept, &stop);
  while (std::optional<TJob> job = jobs_.Pop()) {
    TSearched searched = Search(extractor, stop, std::move(*job));
    {
      std::lock_guard lock(searched_mutex_);
      if (!searched.abandoned) WriteOut(searched.record);
      searched_.push_back(std::move(searched));
    }
    done_();
  }
}

// The page as the browser shows it, when the run renders; a page the
// browser failed on fails its record.
bool TWorkerPool::Render(TJob& job) {
  if (!renderer_ || !Renderable(job.page)) return true;
  ChooseCharset(job.page, settings_.charset);
  job.page = renderer_->Render(job.page, job.requested, rules_.navigation_refusal, cancel_, page_requests_);
  job.record.final_address = job.page.final_address;
  job.record.rendered = job.page.rendered;
  if (job.page.ok) return true;
  job.record.SetReason(job.page.Failure());
  return false;
}

TWorkerPool::TSearched TWorkerPool::Search(TPageExtractor& extractor, std::atomic<bool>& stop, TJob job) {
  if (!Render(job)) {
    const bool abandoned = rules_.resumes && cancel_.load() && job.record.reason_code == TReasonCode::Cancelled;
    return {job.id, std::move(job.record), {}, abandoned};
  }
  // A cancel ends the search under way; this page came, so it is searched.
  stop.store(false);
  TSearched searched{job.id, std::move(job.record), {}, false};
  try {
    SearchPage(extractor, std::move(job.page), searched);
  } catch (const std::bad_alloc&) {
    searched.record = FailedSearch(std::move(searched.record), {std::string(MemoryReason), TReasonCode::Memory});
    searched.follow.clear();
  } catch (const EPattern& error) {
    // One of the page's own patterns failed (no pattern of theirs does), or
    // the run was cancelled while the page was searched.
    const bool cancelled = error.Code() == SearchCancelledCode;
    searched.record = FailedSearch(
        std::move(searched.record),
        cancelled ? TReason{std::string(SearchCancelledReason), TReasonCode::Cancelled}
                  : TReason{std::string("The page could not be searched: ") + error.what(), TReasonCode::Other});
    searched.follow.clear();
    searched.abandoned = cancelled && rules_.resumes;
  } catch (const std::exception& error) {
    // The page gives a record all the same.
    searched.record = FailedSearch(std::move(searched.record),
                                   {std::string("The page could not be searched: ") + error.what(), TReasonCode::Other});
    searched.follow.clear();
  }
  return searched;
}

namespace {

// A record takes the page's results as they come (see PagePipeline.h), and
// keeps a share of its text for the links.
class TRecordSink : public TPageSink {
 public:
  explicit TRecordSink(TPageRecord& record) : record_(record) {}
  void Charset(const std::string& charset) override { record_.charset = charset; }
  void List(int box, std::vector<std::string> list) override {
    (box == EmailBox ? record_.email : box == LinksBox ? record_.url : record_.javascript) = std::move(list);
  }
  void Pick(int box, std::optional<std::string> group) override {
    (box == DescriptionBox ? record_.description : box == KeywordsBox ? record_.keywords : record_.own) =
        std::move(group);
  }
  void Source(const TPageText& text) override { text_ = text.SharedText(); }
  void OwnFailed(const TOwnPatternError& error) override {
    record_.own_error = error.message;
    if (error.shown != error.message) record_.own_error_shown = error.shown;
  }
  std::shared_ptr<const std::string> Text() { return std::move(text_); }

 private:
  TPageRecord& record_;
  std::shared_ptr<const std::string> text_;
};

}  // namespace

// The page's record, its results and links in it; at its largest it holds
// the text, the engine's one-byte-a-character copy and the results. A page
// the browser rendered is in UTF-8, whatever set was chosen.
void TWorkerPool::SearchPage(TPageExtractor& extractor, TFetchedPage page, TSearched& searched) {
  TPageRecord& record = searched.record;
  if (page.partial) {
    record.partial = true;
    record.SetReason({PartialPageReason(page.body.size(), page.expected_bytes), TReasonCode::CutOff});
  }
  TRecordSink sink(record);
  RunPagePipeline(extractor, std::make_shared<const std::string>(std::move(page.body)), page.content_type,
                  page.rendered ? std::string() : settings_.charset, settings_.own_given, sink);
  // the projection is gone: the links need only the text
  std::shared_ptr<const std::string> text = sink.Text();
  if (const std::optional<TAddress> base = NormalAddress(record.final_address)) {
    std::vector<TAddress> links = CrawlableLinks(*text, *base, &resolutions_);
    record.links.reserve(links.size());
    for (TAddress& link : links) {
      if (rules_.follows(link, record.depth)) searched.follow.push_back(record.links.size());
      record.links.push_back(std::move(link.text));
    }
  }
  if (settings_.with_source) record.source = std::move(text);
  if (settings_.unique) DropRepeats(record);
}

TPageRecord TWorkerPool::FailedSearch(TPageRecord searched, TReason reason) {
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

}  // namespace morvane
