#include "ui/WorkerView.h"

namespace morvane {

TWorkerView::TWorkerView(TRequestInputs inputs, std::shared_ptr<TRequestMailbox> mailbox,
                         TRequestView& window)
    : inputs_(std::move(inputs)), mailbox_(std::move(mailbox)), window_(window) {}

// The closure holds a plain pointer to the window, not this view, so a queued call doesn't depend
// on the view's lifetime; the window must outlive any call that still runs. A false result from
// Post becomes the exception that ends the request.
void TWorkerView::Forward(std::function<void(TRequestView&)> call) {
  TRequestView* window = &window_;
  if (!mailbox_->Post([window, call = std::move(call)] { call(*window); }))
    throw ERequestAbandoned();
}

// The view's characters may be gone when the call runs, hence the string copy.
void TWorkerView::SetResultText(int box, std::string_view utf8) {
  Forward(
      [box, text = std::string(utf8)](TRequestView& window) { window.SetResultText(box, text); });
}

void TWorkerView::SetSourceText(std::shared_ptr<const std::string> utf8) {
  Forward([text = std::move(utf8)](TRequestView& window) { window.SetSourceText(text); });
}

void TWorkerView::SetResultList(int box, std::vector<std::string> list) {
  // Handed on to the window, not copied on its thread.
  Forward([box, list = std::move(list)](TRequestView& window) mutable {
    // Moving out of the capture needs the mutable lambda and leaves it spent, so this call is good
    // for one run only.
    window.SetResultList(box, std::move(list));
  });
}

void TWorkerView::ShowPageFacts(const TPageFacts& facts) {
  Forward([facts](TRequestView& window) { window.ShowPageFacts(facts); });
}

void TWorkerView::ShowAddressRefused(std::string_view reason) {
  Forward([text = std::string(reason)](TRequestView& window) { window.ShowAddressRefused(text); });
}

// The snapshot changes before the post, so PageText and PageContentType give the new page at once.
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

void TWorkerView::ShowOwnPatternError(const TOwnPatternError& error) {
  Forward(
      [error](TRequestView& window) { window.ShowOwnPatternError(error); });
}

void TWorkerView::ShowDownloadError(const TReason& reason) {
  Forward([reason](TRequestView& window) { window.ShowDownloadError(reason); });
}

}  // namespace morvane
