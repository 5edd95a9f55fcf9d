/*
 * Replaces the held page as a whole, so whoever shares the old pointer keeps its bytes.
 */
#include "ui/PageMemo.h"

#include "app/main.h"

namespace morvane {
namespace {
constexpr std::string_view FirstLine = "Memo1";
}

TPageMemo::TPageMemo(QWidget* parent)
    : QPlainTextEdit(parent), page_(std::make_shared<const std::string>(FirstLine)) {
  setPlainText(QString::fromUtf8(FirstLine.data(), FirstLine.size()));
}

void TPageMemo::SetPage(TPageBytes bytes, std::string_view content_type) {
  // Null becomes an empty string, so page_ is never null when the marker test dereferences it.
  page_ = bytes ? std::move(bytes) : std::make_shared<const std::string>();
  content_type_ = content_type;
  holds_page_ = *page_ != FailureMarker;
  if (!document()->isEmpty()) clear();
}

}  // namespace morvane
