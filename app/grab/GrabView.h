// The window as morvane2-grab stands it in: the default patterns, the own
// pattern, group and charset from the command line, and a record of what the
// Start request wrote.
#pragma once

#include <string>

#include "app/page/RequestRecord.h"
#include "app/page/StartRequest.h"
#include "app/grab/GrabOptions.h"

namespace morvane {

// How one request ended, as the exit status tells it.
enum class GrabOutcome : int {
  Searched = 0,  // the page was fetched and the extractions ran
  AddressRefused = 3,
  PageFailed = 4,   // the page could not be opened, or its text is the failure marker
  PagePartial = 5,  // the page came only in part; the results are those of the part
};

class TGrabView : public TRequestView {
 public:
  explicit TGrabView(const TGrabOptions& options);

  std::string AddressText() override { return address_; }
  std::string PatternText(int edit) override;
  std::string GroupNumberText() override { return group_text_; }
  std::string CharsetChoice() override { return charset_choice_; }
  void SetResultText(int box, std::string_view utf8) override { recorder_.Text(box, utf8); }
  void SetSourceText(std::shared_ptr<const std::string> utf8) override {
    recorder_.Source(std::move(utf8));
  }
  void SetResultList(int box, std::vector<std::string> list) override {
    recorder_.List(box, std::move(list));
  }
  void SetPageText(TPageBytes bytes, std::string_view content_type) override;
  TPageBytes PageText() override { return page_; }
  std::string PageContentType() override { return content_type_; }
  void ShowPageCharset(std::string_view charset) override { recorder_.Charset(charset); }
  void ShowPageFacts(const TPageFacts& facts) override { recorder_.Facts(facts); }
  void SetStartEnabled(bool) override {}
  void ClearReasons() override { recorder_.StartRequest(address_); }
  void ShowOwnPatternError(const TOwnPatternError& error) override {
    recorder_.OwnPatternError(error);
  }
  void ShowAddressRefused(std::string_view reason) override { recorder_.AddressRefused(reason); }
  void ShowDownloadError(const TReason& reason) override { recorder_.DownloadFailed(reason); }

  GrabOutcome Outcome() const;
  const TRequestRecorder& Recorder() const { return recorder_; }

 private:
  std::string address_;
  std::string own_pattern_;
  std::string group_text_;
  std::string charset_choice_;
  TRequestRecorder recorder_;
  TPageBytes page_;  // null until the request sets Memo1
  std::string content_type_;
};

}  // namespace morvane
