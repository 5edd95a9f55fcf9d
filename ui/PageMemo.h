// Memo1: the hidden box that holds the page text from one download to the
// next. The Start request reads the page back from here for every step.
#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

#include "app/page/StartRequest.h"

namespace morvane {

class TPageMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The box starts with the line "Memo1", as placed on the form.
  explicit TPageMemo(QWidget* parent = nullptr);

  // The page is kept as bytes, zero bytes and all, not in the box's
  // document: a document would fold CR LF into its own line breaks (and the
  // extractions would see a different page), and laying out a page nobody
  // sees costs time. Setting a page empties the document, so the box never
  // shows a stale text. The Content-Type it came with stays beside it, for
  // finding its character set again.
  void SetPage(TPageBytes bytes, std::string_view content_type);
  const TPageBytes& Page() const { return page_; }
  const std::string& ContentType() const { return content_type_; }
  // Whether the box holds a downloaded page rather than its first line or
  // the failure marker.
  bool HoldsPage() const { return holds_page_; }

 private:
  TPageBytes page_;
  std::string content_type_;
  bool holds_page_ = false;
};

}  // namespace morvane
