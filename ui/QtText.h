// UTF-8 text of the grabber as Qt text.
#pragma once

#include <QString>
#include <string_view>

namespace morvane {

inline QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A character set as a person knows it: the usual spelling of the ones the
// "Кодировка" menu offers, any other by its name.
inline QString CharsetCaption(std::string_view charset) {
  struct TCaption {
    std::string_view charset, caption;
  };
  static constexpr TCaption Captions[] = {{"utf-8", "UTF-8"},
                                          {"koi8-r", "KOI8-R"},
                                          {"iso-8859-5", "ISO-8859-5"},
                                          {"ibm866", "CP866"}};
  for (const TCaption& known : Captions)
    if (known.charset == charset) return Utf8(known.caption);
  return Utf8(charset);
}

}  // namespace morvane
