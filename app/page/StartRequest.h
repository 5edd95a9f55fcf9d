// The Start request, written once against the controls it reads and writes.
// The Qt window and morvane2-grab implement TRequestView; tests use a fake.
#pragma once

#include <chrono>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fetch/Address.h"
#include "app/fetch/Download.h"
#include "app/page/PageExtraction.h"
#include "app/page/PagePipeline.h"

namespace morvane {

// A downloaded page's bytes, as they came: held by the window's Memo1 and
// shared with the page's decoded text where the two are the same.
using TPageBytes = std::shared_ptr<const std::string>;

// What the download says of a page beside its bytes, whether it came or not.
struct TPageFacts {
  long status = 0;       // the HTTP status; 0 when there is none (ftp, standard input)
  bool partial = false;  // the download ended early, and the page is the part that came
  std::string partial_reason;  // PartialPageReason, when partial
  std::optional<std::uint64_t> expected_bytes;  // of the whole page, when partial and known
  std::string partial_cause;   // why it ended early, libcurl's or a bound's words
  std::string final_address;   // after redirects; "" for a page from standard input
  std::optional<TWallClock::time_point> fetched_at;  // when the download ended
  std::optional<std::chrono::milliseconds> elapsed;  // from its start to its end
  long redirects = 0;
  std::uint64_t bytes = 0;                      // of the page that came
  int curl_code = 0;                            // libcurl's, for how it ended
  bool rendered = false;       // the page is the document the browser held (UTF-8)
};

// The controls of the window that one Start request touches. Texts that a
// person typed or sees are UTF-8; the page itself stays bytes.
class TRequestView {
 public:
  virtual ~TRequestView() = default;

  virtual std::string AddressText() = 0;          // Edit1
  virtual std::string PatternText(int edit) = 0;  // Edit2..Edit7, edit = 2..7
  virtual std::string GroupNumberText() = 0;      // SpinEdit1, as shown
  // The character set the person chose for pages, "" to find it from each.
  virtual std::string CharsetChoice() = 0;
  virtual void SetResultText(int box, std::string_view utf8) = 0;  // RichEdit1..7
  // RichEdit7 with the page's decoded text, shared rather than copied.
  virtual void SetSourceText(std::shared_ptr<const std::string> utf8) = 0;
  // The matches behind a list box (1 to 3), one element each; the request
  // sets the box's text from it with SetResultText right after. Handed over,
  // since a large page's lists are large.
  virtual void SetResultList(int box, std::vector<std::string> list) = 0;
  // Memo1, with the Content-Type the page came with ("" when none).
  virtual void SetPageText(TPageBytes bytes, std::string_view content_type) = 0;
  virtual TPageBytes PageText() = 0;  // Memo1 read back
  virtual std::string PageContentType() = 0;
  // The set the page in Memo1 was decoded with.
  virtual void ShowPageCharset(std::string_view charset) = 0;
  // What the download said of the page, once it ended: after Memo1 takes a
  // page that came, before ShowDownloadError for one that did not.
  virtual void ShowPageFacts(const TPageFacts& facts) = 0;
  virtual void SetStartEnabled(bool enabled) = 0;  // SpeedButton1

  // Why nothing came back, shown to the person without changing any box.
  virtual void ClearReasons() = 0;  // at the start of every Start request
  virtual void ShowOwnPatternError(const TOwnPatternError& error) = 0;  // Edit7 failed
  virtual void ShowAddressRefused(std::string_view reason) = 0;    // Edit1 is no address
  // The page could not be opened, or Memo1 holds the failure marker.
  virtual void ShowDownloadError(const TReason& reason) = 0;
};

// What the request writes into RichEdit1 in place of results.
extern const std::string_view BadAddressMessage;    // "Введите корректный адрес!"
extern const std::string_view PageNotFoundMessage;  // "Страница не найдена!"

// Why, in morvane2-grab's words (English: scripts read them; the window
// says it in Russian, RussianText.h), beside AddressRefusedReason
// (Address.h) and PartialPageReason (Download.h): the page is the failure
// marker.
extern const std::string_view MarkerPageReason;

// The low 8 bits of a whole number as SpinEdit1 shows it (-1 gives 255, 256
// gives 0), spaces around it allowed; any other text is 0.
std::uint8_t GroupNumberOf(std::string_view text);
// Whether the text is such a whole number: a sign or none, then digits.
bool IsWholeNumber(std::string_view text);

// The patterns of Edit2..Edit7 and the group of SpinEdit1 as the view holds
// them now.
TExtractionPatterns PatternsOf(TRequestView& view);

// Whether the request checks Edit1 before it fetches. Only a page that comes
// from elsewhere than an address (morvane2-grab's '-') skips the check.
enum class AddressCheck { Required, Skipped };

// What ends a request's searches early: the own pattern's whole-search bound
// (its failure, error 1019, is told like any own-pattern error) and a flag
// that, once set (Stop, a closing window, a signal), ends the search under
// way within a few thousand steps and the request with it, telling nothing.
struct TRequestBounds {
  std::int64_t own_step_limit = DefaultOwnStepLimit;  // 0 = none
  const std::atomic<bool>* cancel = nullptr;
};

// SpeedButton1Click: the whole Start request. Never throws.
//
// Start is disabled, the reasons cleared, the address checked (as
// AddressForRequest gives it; ShowAddressRefused says why not) and the page
// fetched into Memo1, zero bytes and all, with its facts (status, whether it
// came whole); a page that cannot be opened leaves FailureMarker there, with
// PageNotFoundMessage in RichEdit1, its facts and the reason in
// ShowDownloadError. Then
// the page is decoded once, in the person's chosen set or the one PageCharset
// finds, and the boxes are written in the order Email, URL, JavaScript,
// description, keywords, source, own pattern, each as soon as its text is
// known (see PageExtraction.h). Any failure leaves the boxes after it as they
// were and ends the request; only an own-pattern failure is reported, through
// ShowOwnPatternError. Start is enabled again on every path.
void RunStartRequest(TRequestView& view, TPageSource& source);
void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check,
                     TRequestBounds bounds = {});

// The extractions again over the page already in Memo1, in the set the
// person now chooses (the Source tab's "Кодировка"); nothing when Memo1
// holds FailureMarker. The page's reasons stay; Start is disabled meanwhile;
// never throws.
void RunExtractionsAgain(TRequestView& view, TRequestBounds bounds = {});

}  // namespace morvane
