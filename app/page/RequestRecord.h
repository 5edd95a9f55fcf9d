// What one Start request showed, as morvane2-grab prints it and the window
// saves it: the boxes it wrote, the matches behind the three lists, and what
// it said of the page.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/page/StartRequest.h"

namespace morvane {

struct TRequestRecord {
  std::optional<std::string> address;        // as given to the request
  std::optional<std::string> final_address;  // after redirects, once a download ended
  std::optional<TWallClock::time_point> fetched_at;  // when it ended
  // Boxes 1 to 6 by number; nullopt where the box kept its earlier text. Box 1
  // holds results only; what it shows in their place is the message.
  std::array<std::optional<std::string>, OwnBox + 1> boxes;
  // The source box, shared with the page's decoded text; null where kept.
  std::shared_ptr<const std::string> source;
  std::array<std::optional<std::vector<std::string>>, ScriptsBox + 1> lists;
  std::optional<std::string> message;    // BadAddressMessage or PageNotFoundMessage
  std::optional<std::string> own_error;  // the own pattern's failure, when one was given
  std::optional<std::string> charset;    // the set the page was decoded with
  std::optional<long> status;            // the HTTP status, when there was an answer
  bool partial = false;                  // the page came only in part
  std::optional<std::string> reason;     // why it could not be opened or came in part
  TReasonCode reason_code = TReasonCode::Other;  // beside reason, and only then
  int curl_code = 0;                             // libcurl's, where it ended the download
  std::uint64_t bytes = 0;                       // of the page that came
  std::optional<std::uint64_t> expected_bytes;   // of the whole page, when partial and known
  std::optional<std::chrono::milliseconds> elapsed;  // of its download, where known
  long redirects = 0;                            // followed on the way
  bool rendered = false;                 // the page went through the browser
};

// The record as one JSON object with the keys of morvane2-grab --json, every
// text as its box holds it, line ends included, then a line end. Large texts
// are written in pieces, so that a page is never copied whole for it.
void WriteRecordJson(const TRequestRecord& record, std::ostream& out);

// How the last request ended.
enum class TRequestEnd {
  Searched,        // the page was fetched and the extractions ran
  AddressRefused,  // Edit1 held no address
  PageFailed,      // the page could not be opened, or its text is the failure marker
  PagePartial,     // the page came only in part; the results are those of the part
};

// Keeps what requests show, for a view to forward its calls to: the boxes
// as they stand, which of them the last Start request wrote, and what it
// said of its page.
class TRequestRecorder {
 public:
  // The person's own pattern: its failure counts only when one was given.
  void SetOwnPatternGiven(bool given) { own_given_ = given; }
  bool OwnPatternGiven() const { return own_given_; }

  // A Start request for the address as given begins: its reasons are new.
  void StartRequest(std::string_view address);
  void Text(int box, std::string_view utf8);
  void Source(std::shared_ptr<const std::string> utf8);
  void List(int box, std::vector<std::string> list);
  void Page(TPageBytes bytes);
  void Charset(std::string_view charset) { record_.charset = charset; }
  void Facts(const TPageFacts& facts);
  void OwnPatternError(const TOwnPatternError& error);
  void AddressRefused(std::string_view reason);
  void DownloadFailed(const TReason& reason);

  TRequestEnd End() const;
  // Whether the last request's page came, and is the failure marker (its
  // download did not fail).
  bool PageWasTheMarker() const { return marker_page_; }
  // What the last request said of its page (address, status, charset, size,
  // reason and the rest), without copying a box; the boxes here are as
  // LastRequest() and AsShown() explain.
  const TRequestRecord& LastFacts() const { return record_; }
  // Whether the last Start request brought the page its address names: the
  // page came, whole or in part, and not with an error status.
  bool BroughtPage() const;
  // Whether the last Start request wrote the box; the others show what an
  // earlier page gave.
  bool Written(int box) const { return written_.at(static_cast<std::size_t>(box)); }

  // What to report of the last request: boxes it did not write are null,
  // and box 1's text is the message where it holds one.
  TRequestRecord LastRequest() const;
  // The same, but every box as it stands, for saving what the window shows.
  // Box 6 is null while it shows the own pattern's failure, which own_error
  // then holds.
  TRequestRecord AsShown() const;
  // The text a box shows, exactly as it was given (box 6 showing its
  // failure shows the message); "" for a box never written.
  std::string_view ShownText(int box) const;
  // The source box's text as shown; null before any was written.
  const std::shared_ptr<const std::string>& ShownSource() const { return record_.source; }
  // Whether box 6 shows the own pattern's failure in place of a result: from
  // the failure until a request writes the box.
  bool OwnBoxShowsFailure() const { return own_failure_.has_value(); }
  // Why the page failed or came in part, the cause of an early end, and the
  // own pattern's failure: what a person reads beside the results.
  std::vector<std::string> Complaints() const;

 private:
  void SetReason(TReason reason);

  TRequestRecord record_;  // box 1 as written; LastRequest() sorts it out
  std::array<bool, SourceBox + 1> written_{};
  bool own_given_ = false;
  bool has_page_ = false;
  bool page_is_marker_ = false;
  bool refused_ = false;
  bool failed_ = false;
  bool marker_page_ = false;  // failed with a page in Memo1: it is the marker
  std::string partial_cause_;
  std::optional<TOwnPatternError> own_failure_;  // what box 6 shows in place of a result
};

}  // namespace morvane
