// What a many-pages run says of each page, and the forms it is written in:
// one JSON object a line, CSV rows (RFC 4180), and the summary of every
// distinct e-mail and link over the run. See Run.h for where records come
// from.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/fetch/Download.h"
#include "app/fetch/ReasonCode.h"
#include "app/text/UtcTime.h"

namespace morvane {

struct TPageRecord {
  std::string address;        // as read (--batch) or found (--crawl)
  std::string final_address;  // after redirects
  int depth = 0;              // link hops from the crawl's start; 0 in a batch
  std::optional<long> status;          // the HTTP status, when there was one
  std::optional<std::string> charset;  // the set the page was decoded with
  // One element per match, as the window's boxes would list them.
  std::vector<std::string> email, url, javascript;
  // The picked groups without their line ends; nullopt when nothing matched.
  std::optional<std::string> description, keywords, own;
  std::optional<std::string> own_error;  // the own pattern's failure, when one was given
  std::string own_error_shown;  // as the window says it, where that is not own_error (ours, in Russian)
  bool partial = false;                  // the page came only in part
  std::optional<std::string> reason;     // why the page was not grabbed whole
  TReasonCode reason_code = TReasonCode::Other;  // beside reason, and only then
  int curl_code = 0;  // libcurl's code, where it ended the download (for the window's words)
  std::string refused_target;  // where a redirect led that the crawl did not follow
  std::optional<TWallClock::time_point> fetched_at;  // when its download ended
  bool rendered = false;                 // the page went through the browser
  std::vector<std::string> links;        // the page's crawlable addresses
  std::shared_ptr<const std::string> source;  // the decoded page, with --with-source

  // A page that could not be grabbed; a partial page is grabbed.
  bool Failed() const { return reason.has_value() && !partial; }
  void SetReason(TReason why) {
    reason = std::move(why.text);
    reason_code = why.code;
    curl_code = why.curl_code;
    refused_target = std::move(why.target);
  }
  TReason Reason() const { return {reason.value_or(""), reason_code, curl_code, refused_target}; }
};

// Why the page was not grabbed whole, as the window says it (Russian), or
// "" when it was; bounds are those its download was held to.
std::string ReasonInRussian(const TPageRecord& record, const TFetchSettings& bounds);

// Each list without its repeated values, the first of each kept (--unique).
void DropRepeats(TPageRecord& record);

// The record as one JSON object on one line, with its line end. Written
// piece by piece, so that a large record is never held twice. "source":
// only when the record holds one (Written), never (Left), or in every
// record, null where no page was decoded (Every: a run --with-source, so
// that each of its records has the same keys).
enum class TSourceInLine { Written, Left, Every };
void WriteJsonLine(const TPageRecord& record, std::ostream& out, TSourceInLine source = TSourceInLine::Written);
std::string JsonLine(const TPageRecord& record);
// The record a line of JsonLine's gives back (text left empty), or nullopt
// for a line that is no such record. Every key JsonLine writes is read here.
std::optional<TPageRecord> RecordOfJsonLine(std::string_view line);
// A text as a record's JSON gives it back: what is not UTF-8 replaced as
// JsonLine replaces it.
std::string AsRecordText(std::string_view text);

// How CSV cells that a spreadsheet would take for a formula are written.
enum class TCsvCells {
  Guarded,  // a cell beginning with =, +, -, @, a tab or CR gets a leading '
  Raw,      // as they are (--csv-raw)
};

// The header row of the CSV form, with its line end.
std::string CsvHeader();
// The record's CSV rows: one per value (kinds email, url, javascript,
// description, keywords, own), or one of kind error for a failed page.
void WriteCsvRows(const TPageRecord& record, TCsvCells cells, std::ostream& out);
std::string CsvRows(const TPageRecord& record, TCsvCells cells = TCsvCells::Guarded);

// Every distinct e-mail and link of a run with the addresses of the pages
// it was found on, in the order first found, and the count of pages grabbed
// and failed.
class TSummary {
 public:
  void Add(const TPageRecord& record);
  // What an earlier part of the run found, for a summary of the whole run:
  // its counts, then the values of each page that held any, in order.
  void Resume(std::size_t pages, std::size_t failed);
  void AddValues(const std::string& address, const std::vector<std::string>& email,
                 const std::vector<std::string>& url);
  // {"email": {VALUE: [ADDRESS, ...]}, "url": {...}, "pages": N, "failed": N}
  // and a line end, written piece by piece.
  void Write(std::ostream& out) const;
  std::string Json() const;

 private:
  // Values in the order found, each with the pages it was found on, by
  // their place in addresses_: a page's address is kept once, however many
  // values it holds.
  struct TIndex {
    void Add(const std::string& value, std::size_t page);
    std::unordered_map<std::string, std::size_t> position;
    std::vector<std::pair<const std::string*, std::vector<std::size_t>>> values;  // keys of position
  };
  std::vector<std::string> addresses_;  // of the pages that hold a value
  TIndex email_, url_;
  std::size_t pages_ = 0, failed_ = 0;
};

}  // namespace morvane
