#include "ui/PageMemo.h"

namespace morvane {
namespace {
constexpr std::string_view FirstLine = "Memo1";
}

TPageMemo::TPageMemo(QWidget* parent) : QPlainTextEdit(parent), page_(FirstLine) {
  setPlainText(QString::fromUtf8(FirstLine.data(), FirstLine.size()));
}

std::string_view TPageMemo::HeldPart(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

void TPageMemo::SetPage(std::string_view bytes) {
  page_ = HeldPart(bytes);
  if (!document()->isEmpty()) clear();
}

}  // namespace morvane
