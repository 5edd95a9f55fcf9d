#include "ui/WorkerView.h"

#include "ui/PageMemo.h"

namespace morvane {

TWorkerView::TWorkerView(TRequestInputs inputs, std::shared_ptr<TRequestMailbox> mailbox,
                         TRequestView& window)
    : inputs_(std::move(inputs)), mailbox_(std::move(mailbox)), window_(window) {}

void TWorkerView::Forward(std::function<void(TRequestView&)> call) {
  TRequestView* window = &window_;
  if (!mailbox_->Post([window, call = std::move(call)] { call(*window); }))
    throw ERequestAbandoned();
}

void TWorkerView::SetResultText(int box, std::string_view utf8) {
  Forward(
      [box, text = std::string(utf8)](TRequestView& window) { window.SetResultText(box, text); });
}

void TWorkerView::SetPageText(std::string_view bytes) {
  inputs_.page = TPageMemo::HeldPart(bytes);
  Forward([page = inputs_.page](TRequestView& window) { window.SetPageText(page); });
}

void TWorkerView::SetStartEnabled(bool enabled) {
  Forward([enabled](TRequestView& window) { window.SetStartEnabled(enabled); });
}

void TWorkerView::ClearReasons() {
  Forward([](TRequestView& window) { window.ClearReasons(); });
}

void TWorkerView::ShowOwnPatternError(std::string_view message) {
  Forward(
      [text = std::string(message)](TRequestView& window) { window.ShowOwnPatternError(text); });
}

void TWorkerView::ShowDownloadError(std::string_view message) {
  Forward([text = std::string(message)](TRequestView& window) { window.ShowDownloadError(text); });
}

}  // namespace morvane
