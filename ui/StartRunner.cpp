#include "ui/StartRunner.h"

#include "app/render/BrowserProgram.h"
#include "ui/WorkerView.h"

namespace morvane {

TStartRunner::TStartRunner(QObject* receiver, TRequestView& window)
    : receiver_(receiver), window_(window) {}

TStartRunner::~TStartRunner() {
  Abandon();
  if (thread_.joinable()) thread_.join();
}

bool TStartRunner::Start(TRequestInputs inputs, TRunKind kind, std::int64_t own_step_limit,
                         TFetchSettings fetch,
                         std::function<void(std::uint64_t)> progress,
                         std::function<void()> finished) {
  if (Running()) return false;
  if (thread_.joinable()) thread_.join();  // abandoned: its search ends at once, a download within a second
  abandoned_ = false;
  ended_.store(false);
  mailbox_ = std::make_shared<TRequestMailbox>(receiver_);
  // A cancelled download stays cancelled, so every request gets its own.
  source_ = std::make_shared<TCurlPageSource>(std::move(fetch));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  source_->SetProgress(RelayLatest<std::uint64_t>(mailbox_, std::move(progress)));
  rendering_.reset();
  page_requests_.reset();
  if (inputs.render && kind == TRunKind::StartRequest) {
    // A browser started under other settings («Настройки» changed) is left
    // for one that takes the new ones.
    TRenderSettings settings;
    TakeFetchBounds(settings, source_->Settings());
    if (!renderer_ || renderer_agent_ != settings.agent ||
        renderer_bounds_ != std::pair(settings.max_page_bytes, settings.total_timeout_seconds)) {
      settings.browser = FindBrowser().value_or(std::string());
      renderer_agent_ = settings.agent;
      renderer_bounds_ = {settings.max_page_bytes, settings.total_timeout_seconds};
      renderer_ = std::make_shared<TRenderer>(settings);
    }
    page_requests_ = std::make_shared<TOwnPageRequests>(source_->Settings());
    rendering_ =
        std::make_shared<TRenderingPageSource>(*source_, *renderer_, *page_requests_, inputs.charset_choice);
  }
  auto done = [this, finished = std::move(finished)] {
    thread_.join();
    finished();
  };
  thread_ = std::thread([view = std::make_shared<TWorkerView>(std::move(inputs), mailbox_, window_),
                         source = source_, renderer = renderer_, page_requests = page_requests_,
                         rendering = rendering_,
                         cancel = cancel_, mailbox = mailbox_, done = std::move(done), kind,
                         own_step_limit, this] {
    const TRequestBounds bounds{own_step_limit, cancel.get()};
    try {
      if (kind == TRunKind::StartRequest && rendering)
        RunStartRequest(*view, *rendering, AddressCheck::Required, bounds);
      else if (kind == TRunKind::StartRequest)
        RunStartRequest(*view, *source, AddressCheck::Required, bounds);
      else
        RunExtractionsAgain(*view, bounds);
    } catch (...) {
      // RunStartRequest promises not to throw; a thread must not let go of one.
    }
    // The runner outlives the thread, which it joins.
    ended_.store(true);
    mailbox->Post(done);
  });
  return true;
}

void TStartRunner::Abandon() {
  if (!thread_.joinable()) return;
  abandoned_ = true;
  if (mailbox_) mailbox_->Detach();
  if (source_) source_->Cancel();
  if (cancel_) cancel_->store(true);
  if (rendering_) rendering_->Cancel();
}

}  // namespace morvane
