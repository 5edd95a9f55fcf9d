// What a Start request reads from the window, taken at once on the window's
// thread when Start is pressed: later typing does not reach a running request.
#pragma once

#include <array>
#include <string>

#include "app/page/StartRequest.h"

namespace morvane {

struct TRequestInputs {
  std::string address;                  // Edit1
  std::array<std::string, 6> patterns;  // Edit2..Edit7
  std::string group_number;             // SpinEdit1, as shown
  std::string charset_choice;           // the Source tab's "Кодировка", "" = Auto
  TPageBytes page;                      // Memo1
  std::string content_type;             // Memo1's page came with it
  bool render = false;                  // «Выполнять скрипты страницы», for a Start request

  // Reads every input of the window, on the window's thread.
  static TRequestInputs Take(TRequestView& window);

  // Edit2..Edit7 by number; "" for any other number.
  const std::string& Pattern(int edit) const;
};

}  // namespace morvane
