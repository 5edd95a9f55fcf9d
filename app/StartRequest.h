// The Start request, written once against the controls it reads and writes.
// The Qt window and morvane2-grab implement TRequestView; tests use a fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/Download.h"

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

// The controls of the window that one Start request touches. Texts that a
// person typed or sees are UTF-8; the page itself stays bytes.
class TRequestView {
 public:
  virtual ~TRequestView() = default;

  virtual std::string AddressText() = 0;             // Edit1
  virtual std::string PatternText(int edit) = 0;     // Edit2..Edit7, edit = 2..7
  virtual std::string GroupNumberText() = 0;         // SpinEdit1, as shown
  virtual void SetResultText(int box, std::string_view utf8) = 0;  // RichEdit1..7
  virtual void SetPageText(std::string_view bytes) = 0;            // Memo1
  virtual std::string PageText() = 0;                              // Memo1 read back
  virtual void SetStartEnabled(bool enabled) = 0;                  // SpeedButton1

  // Why nothing came back, shown to the person without changing any box.
  virtual void ClearReasons() = 0;  // at the start of every request
  virtual void ShowOwnPatternError(std::string_view message) = 0;  // Edit7 failed
  virtual void ShowDownloadError(std::string_view message) = 0;    // Edit1 failed
};

// What the request writes into RichEdit1 in place of results.
extern const std::string_view BadAddressMessage;    // "Введите корректный адрес!"
extern const std::string_view PageNotFoundMessage;  // "Страница не найдена!"

// The group the description and keywords patterns keep their content in.
inline constexpr std::uint8_t MetaContentGroup = 4;

// The low 8 bits of a whole number as SpinEdit1 shows it (-1 gives 255, 256
// gives 0), spaces around it allowed; any other text is 0.
std::uint8_t GroupNumberOf(std::string_view text);
// Whether the text is such a whole number: a sign or none, then digits.
bool IsWholeNumber(std::string_view text);

// The page at the address, or FailureMarker when it cannot be opened; then
// RichEdit1 shows PageNotFoundMessage, the reason goes to ShowDownloadError
// and Start is enabled before the marker is returned. The Content-Type of the
// answer goes to content_type when one is given.
std::string FetchPage(std::string_view address, TRequestView& view, TPageSource& source,
                      std::string* content_type = nullptr);

// Whether the request checks Edit1 before it fetches. Only a page that comes
// from elsewhere than an address (morvane2-grab's '-') skips the check.
enum class AddressCheck { Required, Skipped };

// SpeedButton1Click: the whole Start request. Never throws.
//
// Start is disabled, the reasons cleared, the address checked and the page
// fetched into Memo1 (which keeps it only up to its first zero byte); then
// the boxes are written in the order Email, URL, JavaScript, description,
// keywords, source, own pattern, each as soon as its text is known, decoded
// from the page's character set. Pattern texts are written in that set before
// they run. Any failure leaves the boxes after it as they were and ends the
// request; only an own-pattern failure is reported, through
// ShowOwnPatternError. Start is enabled again on every path.
void RunStartRequest(TRequestView& view, TPageSource& source);
void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check);

}  // namespace morvane
