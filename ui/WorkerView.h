// The window as the request's thread sees it: inputs from the snapshot taken
// when Start was pressed, every output posted to the window's thread.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/page/StartRequest.h"
#include "ui/RequestInputs.h"
#include "ui/RequestMailbox.h"

namespace morvane {

// Thrown by an output once the window has gone: the rest of the request has
// nobody to show it to. The Start request drops it like any other error.
class ERequestAbandoned : public std::runtime_error {
 public:
  ERequestAbandoned() : std::runtime_error("the window has closed") {}
};

class TWorkerView : public TRequestView {
 public:
  // window is only used on its own thread, through the mailbox.
  TWorkerView(TRequestInputs inputs, std::shared_ptr<TRequestMailbox> mailbox,
              TRequestView& window);

  std::string AddressText() override { return inputs_.address; }
  std::string PatternText(int edit) override { return inputs_.Pattern(edit); }
  std::string GroupNumberText() override { return inputs_.group_number; }
  std::string CharsetChoice() override { return inputs_.charset_choice; }
  // Memo1 as the window will hold it once the posted call has run.
  TPageBytes PageText() override { return inputs_.page; }
  std::string PageContentType() override { return inputs_.content_type; }

  void SetResultText(int box, std::string_view utf8) override;
  void SetSourceText(std::shared_ptr<const std::string> utf8) override;
  void SetResultList(int box, std::vector<std::string> list) override;
  void SetPageText(TPageBytes bytes, std::string_view content_type) override;
  void ShowPageCharset(std::string_view charset) override;
  void ShowPageFacts(const TPageFacts& facts) override;
  void SetStartEnabled(bool enabled) override;
  void ClearReasons() override;
  void ShowOwnPatternError(const TOwnPatternError& error) override;
  void ShowAddressRefused(std::string_view reason) override;
  void ShowDownloadError(const TReason& reason) override;

 private:
  // Posts a call on the window; throws ERequestAbandoned when it has gone.
  void Forward(std::function<void(TRequestView&)> call);

  TRequestInputs inputs_;
  std::shared_ptr<TRequestMailbox> mailbox_;
  TRequestView& window_;
};

}  // namespace morvane
