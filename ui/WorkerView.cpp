#include "ui/WorkerView.h"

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

void TWorkerView::SetPageText(TPageBytes bytes, std::string_view content_type) {
  inputs_.page = std::move(bytes);
  inputs_.content_type = content_type;
  Forward([page = inputs_.page, type = inputs_.content_type](TRequestView& window) {
    window.SetPageText(page, type);
  });
}

void TWorkerView::ShowPageCharset(std::string_view charset) {
  Forward([name = std::string(charset)](TRequestView& window) { window.ShowPageCharset(name); });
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
