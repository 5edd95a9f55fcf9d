// Memo1: the hidden box that holds the page text from one download to the
// next. The Start request reads the page back from here for every step.
#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

namespace morvane {

class TPageMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The box starts with the line "Memo1", as placed on the form.
  explicit TPageMemo(QWidget* parent = nullptr);

  // A text box takes text only up to its first zero byte.
  static std::string_view HeldPart(std::string_view bytes);

  // The page is kept as bytes, not in the box's document: a document would
  // fold CR LF into its own line breaks (and the extractions would see a
  // different page), and laying out a page nobody sees costs time. Setting a
  // page empties the document, so the box never shows a stale text.
  void SetPage(std::string_view bytes);
  const std::string& Page() const { return page_; }

 private:
  std::string page_;
};

}  // namespace morvane
