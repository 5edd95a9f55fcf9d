// Runs one Start request at a time on a thread of its own, so the window
// keeps painting, moving and closing while a page downloads.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "app/crawl/BrowserRequests.h"
#include "app/fetch/Download.h"
#include "app/page/StartRequest.h"
#include "app/render/RenderingSource.h"
#include "ui/RequestInputs.h"
#include "ui/RequestMailbox.h"

namespace morvane {

// What a run does: the whole Start request, or the extractions again over
// the page the window already holds (after a change of its character set).
enum class TRunKind { StartRequest, ExtractionsAgain };

class TStartRunner {
 public:
  // The request's calls on window run on receiver's thread, the window's.
  TStartRunner(QObject* receiver, TRequestView& window);
  // Abandons a running request and waits for its thread: the download stops
  // within about a second, a search within a few thousand of its steps.
  ~TStartRunner();
  TStartRunner(const TStartRunner&) = delete;
  TStartRunner& operator=(const TStartRunner&) = delete;

  // From the time Start() succeeds until just before finished runs, or
  // until Abandon().
  bool Running() const { return thread_.joinable() && !abandoned_; }
  // Whether a request's thread is still at work, running or abandoned.
  bool ThreadAlive() const { return thread_.joinable() && !ended_.load(); }

  // Starts RunStartRequest over a fresh download with the inputs and the
  // download settings fetch (or RunExtractionsAgain), the own pattern held
  // to own_step_limit steps (0 = none); false when a request is still
  // running. With inputs.render the page is rendered by the browser, which
  // is started at the first such request and kept for the next ones until
  // this goes. On the
  // window's thread, progress(bytes) is told how much of the page has come
  // (at most one call waits at a time), and finished runs after the
  // request's last call on the window. The thread of an abandoned request
  // is waited for first.
  bool Start(TRequestInputs inputs, TRunKind kind, std::int64_t own_step_limit,
             TFetchSettings fetch,
             std::function<void(std::uint64_t)> progress, std::function<void()> finished);

  // Cancels the download or the search and drops every later call of the
  // request, the finished call included: for Stop and a closing window.
  void Abandon();

 private:
  QObject* receiver_;
  TRequestView& window_;
  std::shared_ptr<TRequestMailbox> mailbox_;
  std::shared_ptr<TCurlPageSource> source_;
  std::shared_ptr<std::atomic<bool>> cancel_;  // the searches
  std::shared_ptr<TRenderer> renderer_;  // null until a page is rendered
  // The download settings the renderer took: its User-Agent and bounds.
  std::string renderer_agent_;
  std::pair<std::uint64_t, long> renderer_bounds_;
  std::shared_ptr<TOwnPageRequests> page_requests_;  // the rendered page's own
  std::shared_ptr<TRenderingPageSource> rendering_;
  std::thread thread_;
  bool abandoned_ = false;
  std::atomic<bool> ended_{false};  // the thread's work is done, set on the thread
};

}  // namespace morvane
