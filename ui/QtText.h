// UTF-8 text of the grabber as Qt text.
#pragma once

#include <QString>
#include <string_view>

namespace morvane {

inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace morvane
