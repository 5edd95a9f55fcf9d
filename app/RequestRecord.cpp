#include "app/RequestRecord.h"

#include "app/JsonText.h"
#include "app/main.h"

namespace morvane {

namespace {

// The keys of boxes 1 to 6, by box number; "source" is the seventh.
constexpr const char* BoxKeys[] = {"",         "email", "url", "javascript", "description",
                                   "keywords", "own"};

// The first key opens the object and later ones bring the comma before them, so exactly one call,
// the earliest, may pass first as true.
void WriteKey(const char* key, bool first, std::ostream& out) {
  out << (first ? "{\n  \"" : ",\n  \"") << key << "\": ";
}

void WriteText(const std::optional<std::string>& text, std::ostream& out) {
  if (text)
    WriteJsonString(*text, out);
  else
    out << "null";
}

void WriteList(const std::optional<std::vector<std::string>>& list, std::ostream& out) {
  if (!list || list->empty()) {
    out << "[]";
    return;
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    out << (i == 0 ? "[\n      " : ",\n      ");
    WriteJsonString((*list)[i], out);
  }
  out << "\n    ]";
}

}  // namespace

void WriteRecordJson(const TRequestRecord& record, std::ostream& out) {
  WriteKey("address", true, out);
  WriteText(record.address, out);
  WriteKey("final_address", false, out);
  WriteText(record.final_address, out);
  for (int box = EmailBox; box <= OwnBox; ++box) {
    WriteKey(BoxKeys[box], false, out);
    WriteText(record.boxes[box], out);
  }
  WriteKey("source", false, out);
  if (record.source)
    WriteJsonString(*record.source, out);
  else
    out << "null";
  WriteKey("message", false, out);
  WriteText(record.message, out);
  WriteKey("own_error", false, out);
  WriteText(record.own_error, out);
  WriteKey("status", false, out);
  out << (record.status ? std::to_string(*record.status) : "null");
  WriteKey("charset", false, out);
  WriteText(record.charset, out);
  WriteKey("partial", false, out);
  out << (record.partial ? "true" : "false");
  WriteKey("reason", false, out);
  WriteText(record.reason, out);
  WriteKey("reason_code", false, out);
  WriteText(record.reason ? std::optional<std::string>(ReasonWord(record.reason_code))
                          : std::nullopt,
            out);
  WriteKey("fetched_at", false, out);
  WriteText(record.fetched_at ? std::optional<std::string>(UtcTimeText(*record.fetched_at))
                              : std::nullopt,
            out);
  WriteKey("rendered", false, out);
  out << (record.rendered ? "true" : "false");
  WriteKey("lists", false, out);
  for (int box = EmailBox; box <= ScriptsBox; ++box) {
    out << (box == EmailBox ? "{\n    \"" : ",\n    \"") << BoxKeys[box] << "\": ";
    WriteList(record.lists[box], out);
  }
  out << "\n  }\n}\n";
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

// The source has its own field, as the boxes array ends at OwnBox. A box number out of range
// throws from at().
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

// The order decides between flags that are set together: a partial page that is also the marker
// counts as failed. A failed download must still hand over a page, as RunSteps() does with the
// marker, or it would read as refused.
TRequestEnd TRequestRecorder::End() const {
  if (refused_ || !has_page_) return TRequestEnd::AddressRefused;
  if (failed_ || page_is_marker_) return TRequestEnd::PageFailed;
  if (record_.partial) return TRequestEnd::PagePartial;
  return TRequestEnd::Searched;
}

// A missing status counts as 0 and passes, while a page with status 404 was searched but does not
// count as brought.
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
  // If box 1 was not written, its text is already null here, so the message stays null instead of
  // repeating old results.
  if (end == TRequestEnd::AddressRefused || end == TRequestEnd::PageFailed) {
    record.message = record.boxes[EmailBox];
    record.boxes[EmailBox].reset();
  }
  // Without a pattern from the person, box 6 is reported as null even when the request wrote it.
  if (!own_given_) record.boxes[OwnBox].reset();
  return record;
}

// Built on LastRequest(), so a message left from an earlier request is not repeated.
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
