#include "app/page/RequestRecord.h"

#include "app/page/PageJson.h"
#include "app/main.h"

namespace morvane {

namespace {

// The keys of boxes 1 to 6, by box number; "source" is the seventh.
constexpr const char* BoxKeys[] = {"",         "email", "url", "javascript", "description",
                                   "keywords", "own"};

const std::vector<std::string>& ListOf(const std::optional<std::vector<std::string>>& list) {
  static const std::vector<std::string> None;
  return list ? *list : None;
}

}  // namespace

void WriteRecordJson(const TRequestRecord& record, std::ostream& out) {
  TJsonWriter json(out, TJsonWriter::TLayout::Indented);
  WriteAddresses(json, record.address, record.final_address);
  for (int box = EmailBox; box <= OwnBox; ++box) json.Text(BoxKeys[box], record.boxes[box]);
  if (record.source)
    json.Text("source", std::string_view(*record.source));  // shared with the page, never copied
  else
    json.Text("source", std::optional<std::string>());
  json.Text("message", record.message);
  WriteOwnError(json, record.own_error);
  WriteStatus(json, record.status);
  WriteCharset(json, record.charset);
  WriteOutcome(json, record.partial, record.reason, record.reason_code, record.fetched_at, record.rendered);
  TJsonWriter lists = json.Object("lists");
  WriteMatches(lists, ListOf(record.lists[EmailBox]), ListOf(record.lists[LinksBox]), ListOf(record.lists[ScriptsBox]));
  lists.End();
  json.End();
}

void TRequestRecorder::StartRequest(std::string_view address) {
  written_.fill(false);
  record_.address = address;
  record_.final_address.reset();
  record_.fetched_at.reset();
  record_.bytes = 0;
  record_.elapsed.reset();
  record_.redirects = 0;
  record_.lists = {};
  record_.own_error.reset();
  record_.charset.reset();
  record_.status.reset();
  record_.partial = false;
  record_.reason.reset();
  record_.rendered = false;
  has_page_ = page_is_marker_ = refused_ = failed_ = marker_page_ = false;
  partial_cause_.clear();
}

void TRequestRecorder::Text(int box, std::string_view utf8) {
  if (box == SourceBox)
    record_.source = std::make_shared<const std::string>(utf8);
  else
    record_.boxes.at(static_cast<std::size_t>(box)) = std::string(utf8);
  written_.at(static_cast<std::size_t>(box)) = true;
  if (box == OwnBox) own_failure_.reset();
}

void TRequestRecorder::Source(std::shared_ptr<const std::string> utf8) {
  record_.source = std::move(utf8);
  written_[SourceBox] = true;
}

void TRequestRecorder::List(int box, std::vector<std::string> list) {
  record_.lists.at(static_cast<std::size_t>(box)) = std::move(list);
}

void TRequestRecorder::Page(TPageBytes bytes) {
  has_page_ = true;
  page_is_marker_ = bytes && *bytes == FailureMarker;
}

void TRequestRecorder::Facts(const TPageFacts& facts) {
  if (facts.status != 0) record_.status = facts.status;
  if (!facts.final_address.empty()) record_.final_address = facts.final_address;
  record_.fetched_at = facts.fetched_at;
  record_.bytes = facts.bytes;
  record_.expected_bytes = facts.expected_bytes;
  record_.elapsed = facts.elapsed;
  record_.redirects = facts.redirects;
  record_.partial = facts.partial;
  record_.rendered = facts.rendered;
  if (facts.partial) SetReason({facts.partial_reason, TReasonCode::CutOff, facts.curl_code});
  partial_cause_ = facts.partial_cause;
}

void TRequestRecorder::SetReason(TReason reason) {
  record_.reason = std::move(reason.text);
  record_.reason_code = reason.code;
  record_.curl_code = reason.curl_code;
}

void TRequestRecorder::OwnPatternError(const TOwnPatternError& error) {
  if (!own_given_) return;
  record_.own_error = error.message;
  own_failure_ = error;
}

void TRequestRecorder::AddressRefused(std::string_view reason) {
  refused_ = true;
  SetReason({std::string(reason), TReasonCode::Address});
}

void TRequestRecorder::DownloadFailed(const TReason& reason) {
  failed_ = true;
  marker_page_ = has_page_;
  SetReason(reason);
}

TRequestEnd TRequestRecorder::End() const {
  if (refused_ || !has_page_) return TRequestEnd::AddressRefused;
  if (failed_ || page_is_marker_) return TRequestEnd::PageFailed;
  if (record_.partial) return TRequestEnd::PagePartial;
  return TRequestEnd::Searched;
}

bool TRequestRecorder::BroughtPage() const {
  const TRequestEnd end = End();
  const bool came = end == TRequestEnd::Searched || end == TRequestEnd::PagePartial;
  return came && record_.status.value_or(0) < 400;
}

TRequestRecord TRequestRecorder::AsShown() const {
  TRequestRecord record = record_;
  if (own_failure_) {
    record.boxes[OwnBox].reset();
    record.own_error = own_failure_->message;
  }
  // Box 1 shows the last request's message in place of results.
  if (Written(EmailBox) &&
      (End() == TRequestEnd::AddressRefused || End() == TRequestEnd::PageFailed)) {
    record.message = record.boxes[EmailBox];
    record.boxes[EmailBox].reset();
  }
  return record;
}

std::string_view TRequestRecorder::ShownText(int box) const {
  if (box == SourceBox) return record_.source ? std::string_view(*record_.source) : "";
  if (box == OwnBox && own_failure_) return own_failure_->shown;
  const std::optional<std::string>& text = record_.boxes.at(static_cast<std::size_t>(box));
  return text ? std::string_view(*text) : "";
}

TRequestRecord TRequestRecorder::LastRequest() const {
  TRequestRecord record = record_;
  for (int box = EmailBox; box <= OwnBox; ++box)
    if (!Written(box)) record.boxes[box].reset();
  if (!Written(SourceBox)) record.source.reset();
  const TRequestEnd end = End();
  if (end == TRequestEnd::AddressRefused || end == TRequestEnd::PageFailed) {
    record.message = record.boxes[EmailBox];
    record.boxes[EmailBox].reset();
  }
  if (!own_given_) record.boxes[OwnBox].reset();
  return record;
}

std::vector<std::string> TRequestRecorder::Complaints() const {
  std::vector<std::string> complaints;
  const TRequestRecord record = LastRequest();
  if (record.message) complaints.push_back(*record.message);
  if (record.reason) complaints.push_back(*record.reason);
  if (record.partial && !partial_cause_.empty()) complaints.push_back(partial_cause_);
  if (record.own_error) complaints.push_back("own pattern: " + *record.own_error);
  return complaints;
}

}  // namespace morvane
