/*
 * Cuts a text into display lines and feeds it to the document in pieces, so that the event loop
 * turns between them. SetText() puts the whole display text in pending_, and FillNextPiece()
 * inserts from next_ onwards, called again through QueueNextPiece() until nothing is left. While
 * filling_ is set the box is read-only and does not count as edited. DocumentText() and ShowSpan()
 * work on the document as it then stands.
 */
#include "ui/ResultBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <memory>

#include "ui/ErrorMark.h"

namespace morvane {
namespace {

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// How many characters of text from `from` make one display line part of at
// most `limit` characters, not splitting a surrogate pair.
qsizetype DisplayPartLength(const QString& text, qsizetype from, qsizetype limit) {
  qsizetype end = from;
  while (end < text.size() && !IsLineEnd(text[end]) && end - from < limit) ++end;
  // A pair across the limit moves whole to the next part: with limit 4096 and a high surrogate at
  // index 4095, this part has 4095 characters. With a limit of 1 the part could be empty, and
  // DisplayText() would not advance.
  if (end < text.size() && end - from == limit && text[end - 1].isHighSurrogate()) --end;
  return end - from;
}

// The text with every line end as LF and every over-long line cut into
// display lines.
QString DisplayText(const QString& text, qsizetype line_limit) {
  QString shown;
  shown.reserve(text.size() + text.size() / line_limit + 1);
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype length = DisplayPartLength(text, at, line_limit);
    shown.append(QStringView(text).mid(at, length));
    at += length;
    // A text that ends at a cut gets no break after it, while a final line end keeps its own.
    if (at == text.size()) break;
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
    if (IsLineEnd(text[at])) ++at;
    shown.append(u'\n');
  }
  return shown;
}

}  // namespace

TResultBox::TResultBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  connect(document(), &QTextDocument::contentsChanged, this, [this] { document_text_.reset(); });
}

void TResultBox::SetText(const QString& text) {
  filling_ = true;
  setReadOnly(true);
  document()->setUndoRedoEnabled(false);
  clear();
  pending_ = DisplayText(text, DisplayLineLimit);
  next_ = 0;
  FillNextPiece();
}

void TResultBox::FillNextPiece() {
  // When a short text replaces a long one mid-fill, it is complete at once, and the piece queued
  // earlier finds nothing to do.
  if (!filling_) return;
  qsizetype length = std::min(FillPieceChars, pending_.size() - next_);
  if (next_ + length < pending_.size() && pending_[next_ + length - 1].isHighSurrogate()) --length;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringView(pending_).mid(next_, length).toString());
  next_ += length;
  if (next_ < pending_.size()) {
    QueueNextPiece();
    return;
  }
  pending_.clear();
  next_ = 0;
  filling_ = false;
  document()->setUndoRedoEnabled(true);
  // The insertions have marked the document as modified, so the flag is cleared only after the
  // last one.
  document()->setModified(false);
  setReadOnly(false);
  emit Filled();
}

void TResultBox::SetLook(TLook look) {
  if (look == look_) return;
  look_ = look;
  QPalette palette;  // the application's, as a new box has
  if (look == TLook::EarlierPage)
    palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
  else if (look == TLook::Failure)
    palette.setColor(QPalette::Base, TErrorMark::MarkColor);
  setPalette(palette);
  setToolTip(look == TLook::EarlierPage ? EarlierPageTip : QString());
}

bool TResultBox::EditedByHand() const { return !filling_ && document()->isModified(); }

TShownText TResultBox::DocumentText() {
  if (!document_text_)
    document_text_ = std::make_shared<const std::string>(toPlainText().toStdString());
  // The lines are already cut, so the limit is set where no further cut is counted. Handing out
  // the same pointer until a change lets TSourceFind go on from its last find.
  return {document_text_, std::numeric_limits<std::size_t>::max()};
}

void TResultBox::ShowSpan(TViewSpan span) {
  // The count includes the final paragraph separator: "abc" counts 4, so 3 is the last position a
  // cursor can take.
  const auto last = static_cast<std::size_t>(document()->characterCount() - 1);
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(std::min(span.begin, last)));
  cursor.setPosition(static_cast<int>(std::min(span.end, last)), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  centerCursor();
  setFocus(Qt::OtherFocusReason);
}

void TResultBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QTextBlock line = cursorForPosition(event->position().toPoint()).block();
  emit LineDoubleClicked(line.blockNumber(), line.text());
}

void TResultBox::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  if (!menu_entries_.empty()) menu->addSeparator();
  for (QAction* entry : menu_entries_) menu->addAction(entry);
  menu->exec(event->globalPos());
}

void TResultBox::QueueNextPiece() {
  // One queued piece at a time, also when a new text arrives mid-fill.
  if (piece_queued_) return;
  piece_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, because FillNextPiece() may queue the next piece, which a flag still set
        // would refuse, ending the fill early.
        piece_queued_ = false;
        FillNextPiece();
      },
      Qt::QueuedConnection);
}

}  // namespace morvane
