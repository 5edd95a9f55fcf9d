// The Start request, written once against the controls it reads and writes.
// The Qt window and morvane2-grab implement TRequestView; tests use a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/Download.h"
#include "app/PageExtraction.h"

namespace morvane {

// Box numbers of the result boxes RichEdit1..RichEdit7.
enum ResultBox : int {
  EmailBox = 1,        // "Email"
  LinksBox = 2,        // "URL"
  ScriptsBox = 3,      // "JavaScript"
  DescriptionBox = 4,  // "Описание"
  KeywordsBox = 5,     // "Кейворды"
  OwnBox = 6,          // "Своё"
  SourceBox = 7,       // "Исходник"
};

// Numbers of the pattern boxes Edit2..Edit7.
enum PatternEdit : int {
  EmailEdit = 2,
  LinksEdit = 3,
  ScriptsEdit = 4,
  DescriptionEdit = 5,
  KeywordsEdit = 6,
  OwnEdit = 7,
};

// A downloaded page's bytes, as they came: held by the window's Memo1 and
// shared with the page's decoded text where the two are the same.
using TPageBytes = std::shared_ptr<const std::string>;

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
  // Memo1, with the Content-Type the page came with ("" when none).
  virtual void SetPageText(TPageBytes bytes, std::string_view content_type) = 0;
  virtual TPageBytes PageText() = 0;  // Memo1 read back
  virtual std::string PageContentType() = 0;
  // The set the page in Memo1 was decoded with.
  virtual void ShowPageCharset(std::string_view charset) = 0;
  virtual void SetStartEnabled(bool enabled) = 0;  // SpeedButton1

  // Why nothing came back, shown to the person without changing any box.
  virtual void ClearReasons() = 0;                                 // at the start of every request
  virtual void ShowOwnPatternError(std::string_view message) = 0;  // Edit7 failed
  virtual void ShowDownloadError(std::string_view message) = 0;    // Edit1 failed
};

// What the request writes into RichEdit1 in place of results.
extern const std::string_view BadAddressMessage;  // "Введите корректный адрес!"
extern const std::string_view PageNotFoundMessage;  // "Страница не найдена!"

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

// SpeedButton1Click: the whole Start request. Never throws.
//
// Start is disabled, the reasons cleared, the address checked (as
// AddressForRequest gives it) and the page fetched into Memo1, zero bytes and
// all; a page that cannot be opened leaves FailureMarker there, with
// PageNotFoundMessage in RichEdit1 and the reason in ShowDownloadError. Then
// the page is decoded once, in the person's chosen set or the one PageCharset
// finds, and the boxes are written in the order Email, URL, JavaScript,
// description, keywords, source, own pattern, each as soon as its text is
// known (see PageExtraction.h). Any failure leaves the boxes after it as they
// were and ends the request; only an own-pattern failure is reported, through
// ShowOwnPatternError. Start is enabled again on every path.
void RunStartRequest(TRequestView& view, TPageSource& source);
void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check);

// The extractions again over the page already in Memo1, in the set the
// person now chooses (the Source tab's "Кодировка"); nothing when Memo1
// holds FailureMarker. Start is disabled meanwhile; never throws.
void RunExtractionsAgain(TRequestView& view);

}  // namespace morvane
