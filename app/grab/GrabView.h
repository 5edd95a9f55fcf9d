// The window as morvane2-grab stands it in: the default patterns, the own
// pattern and group from the command line, and a record of what the Start
// request wrote.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/StartRequest.h"
#include "app/grab/GrabOptions.h"

namespace morvane {

// How one request ended, as the exit status tells it.
enum class GrabOutcome : int {
  Searched = 0,  // the page was fetched and the extractions ran
  AddressRefused = 3,
  PageFailed = 4,  // the page could not be opened, or its text is the failure marker
};

class TGrabView : public TRequestView {
 public:
  explicit TGrabView(const TGrabOptions& options);

  std::string AddressText() override { return address_; }
  std::string PatternText(int edit) override;
  std::string GroupNumberText() override { return group_text_; }
  std::string CharsetChoice() override { return charset_choice_; }
  void SetResultText(int box, std::string_view utf8) override;
  void SetPageText(TPageBytes bytes, std::string_view content_type) override;
  TPageBytes PageText() override { return page_; }
  std::string PageContentType() override { return content_type_; }
  void ShowPageCharset(std::string_view charset) override { charset_ = charset; }
  void SetStartEnabled(bool) override {}
  void ClearReasons() override;
  void ShowOwnPatternError(std::string_view message) override { own_error_ = message; }
  void ShowDownloadError(std::string_view message) override { download_error_ = message; }

  GrabOutcome Outcome() const;
  // What a box shows, or nullopt where it would keep its earlier text. Box 1
  // holds results only when the request searched; else see Message().
  std::optional<std::string> Result(int box) const;
  // The text written into box 1 in place of results.
  std::optional<std::string> Message() const;
  const std::optional<std::string>& OwnError() const { return own_error_; }
  // The set the page was decoded with, when it was.
  const std::optional<std::string>& Charset() const { return charset_; }
  const std::optional<std::string>& DownloadError() const { return download_error_; }

 private:
  std::string address_;
  std::string own_pattern_;
  std::string group_text_;
  std::string charset_choice_;
  std::array<std::optional<std::string>, SourceBox + 1> boxes_;  // by box number
  TPageBytes page_;  // null until the request sets Memo1
  std::string content_type_;
  std::optional<std::string> charset_;
  std::optional<std::string> own_error_;
  std::optional<std::string> download_error_;
};

}  // namespace morvane
