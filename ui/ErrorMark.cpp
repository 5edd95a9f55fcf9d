/*
 * Tints an edit box and swaps its tooltip, keeping the box's own looks meanwhile.
 */
#include "ui/ErrorMark.h"

#include <QLineEdit>

namespace morvane {

void TErrorMark::Show(const QString& reason) {
  // A second Show() must not save the marked looks as the box's own.
  if (!shown_) {
    own_tooltip_ = edit_->toolTip();
    own_palette_ = edit_->palette();
  }
  QPalette marked = own_palette_;
  marked.setColor(QPalette::Base, MarkColor);
  edit_->setPalette(marked);
  edit_->setToolTip(reason);
  shown_ = true;
}

void TErrorMark::Clear() {
  if (!shown_) return;
  edit_->setPalette(own_palette_);
  edit_->setToolTip(own_tooltip_);
  shown_ = false;
}

}  // namespace morvane
