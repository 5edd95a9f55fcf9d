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

bool TStartRunner::Start(TRequestInputs inputs, TRunKind kind,
                         std::function<void(std::uint64_t)> progress,
                         std::function<void()> finished) {
  if (Running()) return false;
  if (thread_.joinable()) thread_.join();  // abandoned: ends within about a second
  abandoned_ = false;
  mailbox_ = std::make_shared<TRequestMailbox>(receiver_);
  // A cancelled download stays cancelled, so every request gets its own.
  source_ = std::make_shared<TCurlPageSource>();
  source_->SetProgress(RelayLatest<std::uint64_t>(mailbox_, std::move(progress)));
  rendering_.reset();
  if (inputs.render && kind == TRunKind::StartRequest) {
    if (!renderer_) {
      TRenderSettings settings;
      settings.browser = FindBrowser().value_or(std::string());
      TakeFetchBounds(settings, TFetchSettings());
      renderer_ = std::make_shared<TRenderer>(settings);
    }
    rendering_ = std::make_shared<TRenderingPageSource>(*source_, *renderer_, inputs.charset_choice);
  }
  auto done = [this, finished = std::move(finished)] {
    thread_.join();
    finished();
  };
  thread_ = std::thread([view = std::make_shared<TWorkerView>(std::move(inputs), mailbox_, window_),
                         source = source_, renderer = renderer_, rendering = rendering_,
                         mailbox = mailbox_, done = std::move(done), kind] {
    try {
      if (kind == TRunKind::StartRequest && rendering)
        RunStartRequest(*view, *rendering);
      else if (kind == TRunKind::StartRequest)
        RunStartRequest(*view, *source);
      else
        RunExtractionsAgain(*view);
    } catch (...) {
      // RunStartRequest promises not to throw; a thread must not let go of one.
    }
    mailbox->Post(done);
  });
  return true;
}

void TStartRunner::Abandon() {
  if (!thread_.joinable()) return;
  abandoned_ = true;
  if (mailbox_) mailbox_->Detach();
  if (source_) source_->Cancel();
  if (rendering_) rendering_->Cancel();
}

}  // namespace morvane
