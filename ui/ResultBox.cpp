/*
 * Shows an exact UTF-8 text in a converted display form and leads a selection back to the exact
 * bytes. SetText swaps in the text and a position map with the same line limit, converts the text
 * and inserts the first piece; FillNextPiece and QueueNextPiece then take turns through the event
 * loop until Filled() goes out. Copying relies on the map and DisplayText cutting lines alike.
 */
#include "ui/ResultBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

#include "ui/ErrorMark.h"
#include "ui/QtText.h"

namespace morvane {
namespace {

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// How many characters of text from `from` make one display line part of at
// most `limit` characters, not splitting a surrogate pair.
qsizetype DisplayPartLength(const QString& text, qsizetype from, qsizetype limit) {
  qsizetype end = from;
  while (end < text.size() && !IsLineEnd(text[end]) && end - from < limit) ++end;
  // With a limit of 4096 and the first half of a pair as the part's last character, the part is
  // 4095 long and the pair opens the next display line.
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
    if (at == text.size()) break;
    // CR LF gives one break: the CR is passed here, the LF just below. After a cut at the limit
    // nothing is passed, and the break added is one the exact text does not hold.
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
    if (IsLineEnd(text[at])) ++at;
    shown.append(u'\n');
  }
  return shown;
}

}  // namespace

TResultBox::TResultBox(QWidget* parent)
    : QPlainTextEdit(parent), text_(std::make_shared<const std::string>()) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // Read-only, yet the keyboard still moves and selects, as in a viewer.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  positions_.emplace(text_, static_cast<std::size_t>(DisplayLineLimit));
}

void TResultBox::SetText(std::string_view utf8) {
  SetText(std::make_shared<const std::string>(utf8));
}

void TResultBox::SetText(std::shared_ptr<const std::string> utf8) {
  // A null pointer counts as an empty text, so text_ can be dereferenced without a check.
  text_ = utf8 ? std::move(utf8) : std::make_shared<const std::string>();
  positions_.emplace(text_, static_cast<std::size_t>(DisplayLineLimit));
  filling_ = true;
  clear();
  pending_ = DisplayText(Utf8(*text_), DisplayLineLimit);
  next_ = 0;
  // A text that fits in one piece, or an empty one, emits Filled() before SetText returns.
  FillNextPiece();
}

void TResultBox::FillNextPiece() {
  // A piece queued for a longer text can arrive after a short new one has filled; it must not emit
  // Filled() again.
  if (!filling_) return;
  qsizetype length = std::min(FillPieceChars, pending_.size() - next_);
  if (next_ + length < pending_.size() && pending_[next_ + length - 1].isHighSurrogate()) --length;
  // Inserting through the box's own cursor would replace whatever is selected during the fill.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringView(pending_).mid(next_, length).toString());
  next_ += length;
  if (next_ < pending_.size()) {
    QueueNextPiece();
    return;
  }
  // Reset before the signal, since a slot may call SetText and start a new fill.
  pending_.clear();
  next_ = 0;
  filling_ = false;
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

std::pair<std::size_t, std::size_t> TResultBox::SelectedBytes() const {
  const QTextCursor cursor = textCursor();
  return {positions_->OffsetAt(static_cast<std::size_t>(cursor.selectionStart())),
          positions_->OffsetAt(static_cast<std::size_t>(cursor.selectionEnd()))};
}

std::string TResultBox::SelectedText() const {
  const auto [begin, end] = SelectedBytes();
  return text_->substr(begin, end - begin);
}

TViewSpan TResultBox::SpanOfBytes(std::size_t begin, std::size_t end) {
  return positions_->SpanOf(begin, end);
}

QMimeData* TResultBox::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(Utf8(SelectedText()));
  return data;
}

void TResultBox::ShowSpan(TViewSpan span, bool take_focus) {
  // characterCount() includes the closing block separator, so an empty document gives 0 here. With
  // 300 characters filled in, a span from 500 to 510 falls back to 300.
  const auto last = static_cast<std::size_t>(document()->characterCount() - 1);
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(std::min(span.begin, last)));
  cursor.setPosition(static_cast<int>(std::min(span.end, last)), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  centerCursor();
  if (take_focus) setFocus(Qt::OtherFocusReason);
}

void TResultBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QTextBlock line = cursorForPosition(event->position().toPoint()).block();
  emit LineDoubleClicked(line.blockNumber(), line.text());
}

void TResultBox::contextMenuEvent(QContextMenuEvent* event) {
  // The caller owns the standard menu; the added entries are not the menu's, so they outlive it.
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
        // Cleared first, as FillNextPiece may queue the next piece.
        piece_queued_ = false;
        FillNextPiece();
      },
      Qt::QueuedConnection);
}

}  // namespace morvane
