// Runs one Start request at a time on a thread of its own, so the window
// keeps painting, moving and closing while a page downloads.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "app/Download.h"
#include "app/StartRequest.h"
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
  // within about a second, an extraction at the end of its step.
  ~TStartRunner();
  TStartRunner(const TStartRunner&) = delete;
  TStartRunner& operator=(const TStartRunner&) = delete;

  // From the time Start() succeeds until just before finished runs, or
  // until Abandon().
  bool Running() const { return thread_.joinable() && !abandoned_; }
  // Whether a request's thread still exists, running or abandoned.
  bool ThreadAlive() const { return thread_.joinable(); }

  // Starts RunStartRequest over a fresh download with the inputs (or
  // RunExtractionsAgain); false when a request is still running. With
  // inputs.render the page is rendered by the browser, which is started at
  // the first such request and kept for the next ones until this goes. On the
  // window's thread, progress(bytes) is told how much of the page has come
  // (at most one call waits at a time), and finished runs after the
  // request's last call on the window. The thread of an abandoned request
  // is waited for first.
  bool Start(TRequestInputs inputs, TRunKind kind, std::function<void(std::uint64_t)> progress,
             std::function<void()> finished);

  // Cancels the download and drops every later call of the request, the
  // finished call included. For a window that is closing.
  void Abandon();

 private:
  QObject* receiver_;
  TRequestView& window_;
  std::shared_ptr<TRequestMailbox> mailbox_;
  std::shared_ptr<TCurlPageSource> source_;
  std::shared_ptr<TRenderer> renderer_;  // null until a page is rendered
  std::shared_ptr<TRenderingPageSource> rendering_;
  std::thread thread_;
  bool abandoned_ = false;
};

}  // namespace morvane
