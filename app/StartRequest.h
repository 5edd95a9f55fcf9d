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

// The low 8 bits of a whole number as SpinEdit1 shows it; other text is 0.
std::uint8_t GroupNumberOf(std::string_view text);

// SpeedButton1Click: the whole Start request. Never throws.
void RunStartRequest(TRequestView& view, TPageSource& source);

}  // namespace morvane
