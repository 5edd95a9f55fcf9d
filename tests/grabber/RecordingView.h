// A window for the Start request's tests: controls with the window's start
// texts, and a log of every call in the order the request made it.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/page/StartRequest.h"
#include "app/main.h"

namespace morvane::test {

class TRecordingView : public TRequestView {
 public:
  TRecordingView() {
    // Stops before OwnEdit, so the own pattern starts empty.
    for (int edit = EmailEdit; edit < OwnEdit; ++edit) patterns[edit] = BuiltInPattern(edit);
    // The old text tells a box that was never written from one written empty: after a malformed
    // own pattern, box 6 still reads "old 6".
    for (int box = EmailBox; box <= SourceBox; ++box) boxes[box] = "old " + std::to_string(box);
  }

  std::string AddressText() override {
    Log("AddressText");
    return address;
  }
  std::string PatternText(int edit) override {
    Log("PatternText " + std::to_string(edit));
    return patterns.at(edit);
  }
  std::string GroupNumberText() override {
    Log("GroupNumberText");
    return group;
  }
  std::string CharsetChoice() override { return charset_choice; }
  void SetResultText(int box, std::string_view utf8) override {
    Log("SetResultText " + std::to_string(box));
    if (box == throw_on_box) throw std::runtime_error("the box broke");
    boxes.at(box) = utf8;
  }
  void SetSourceText(std::shared_ptr<const std::string> utf8) override {
    SetResultText(SourceBox, *utf8);
  }
  void SetResultList(int box, std::vector<std::string> list) override {
    Log("SetResultList " + std::to_string(box));
    lists.at(box) = list;
  }
  void ShowPageFacts(const TPageFacts& page_facts) override {
    Log("ShowPageFacts");
    facts = page_facts;
  }
  void ShowAddressRefused(std::string_view reason) override {
    Log("ShowAddressRefused");
    refusal = reason;
  }
  void SetPageText(TPageBytes bytes, std::string_view type) override {
    Log("SetPageText");
    memo = *bytes;
    content_type = type;
  }
  TPageBytes PageText() override {
    Log("PageText");
    return std::make_shared<const std::string>(memo);
  }
  std::string PageContentType() override { return content_type; }
  void ShowPageCharset(std::string_view charset) override {
    Log("ShowPageCharset");
    shown_charset = charset;
  }
  void SetStartEnabled(bool enabled) override {
    Log(enabled ? "SetStartEnabled 1" : "SetStartEnabled 0");
    start_enabled = enabled;
  }
  void ClearReasons() override {
    Log("ClearReasons");
    own_error.clear();
    download_error.clear();
    refusal.clear();
  }
  void ShowOwnPatternError(const TOwnPatternError& error) override {
    Log("ShowOwnPatternError");
    const std::string& message = error.message;
    own_error = message;
  }
  void ShowDownloadError(const TReason& reason) override {
    Log("ShowDownloadError");
    download_error = reason.text;
    download_error_code = reason.code;
  }

  // The calls that write something, in order; reads are left out.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    // PatternText is matched by its start because its entry carries the edit number. A new read
    // that is logged has to be added here.
    for (const std::string& call : calls)
      if (!call.starts_with("PatternText") && call != "PageText" && call != "AddressText" &&
          call != "GroupNumberText")
        writes.push_back(call);
    return writes;
  }

  // Controls, with the texts a new window has.
  std::string address = "http://";
  std::array<std::string, OwnEdit + 1> patterns;  // by edit number; Edit7 empty
  std::string group = "1";
  std::array<std::string, SourceBox + 1> boxes;  // by box number
  std::string memo = "Memo1";
  std::string content_type;
  std::string charset_choice;  // "" = Auto
  std::string shown_charset;
  bool start_enabled = true;
  std::string own_error;
  std::string download_error;
  TReasonCode download_error_code = TReasonCode::Other;
  std::string refusal;
  TPageFacts facts;
  std::array<std::vector<std::string>, ScriptsBox + 1> lists;

  // 0 stands for no box, which holds as long as no box has that number.
  int throw_on_box = 0;  // a box whose writing throws, to test the request's catch
  // Grows over all runs on one view; clear it before a second run to see that run alone.
  std::vector<std::string> calls;

 private:
  void Log(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace morvane::test
