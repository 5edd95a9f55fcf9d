// RichEdit1..RichEdit7: a read-only plain-text box for one result list or the
// page source. Plain text because a rich-text layout of a 20 MiB page would
// stop the window; filled piece by piece for the same reason.
//
// The box keeps the exact text it was given and shows it with every line end
// as a line break and long lines cut into display lines; whatever is
// selected copies (and drags) as that part of the exact text, line ends and
// long lines as they are (see ViewPositions.h for how a place in the view
// maps to the text). Ctrl+F opens a find bar under the box (FindBar.h).
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ViewPositions.h"

class QAction;

namespace morvane {

class TResultBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  // A text line is laid out whole whenever part of it shows, so a page
  // written on one line would hold the window for seconds: longer lines are
  // shown cut into display lines of this many characters. This length keeps
  // a screenful of them quick to lay out (see ResultBoxBench.cpp).
  static constexpr qsizetype DisplayLineLimit = 4 * 1024;
  // One piece goes in per turn of the event loop, so the window stays live
  // while a large text fills.
  static constexpr qsizetype FillPieceChars = 256 * 1024;

  // Both scroll bars, no word wrap, read-only (selection, copy and the
  // keyboard's moves stay); Tab moves the focus on.
  explicit TResultBox(QWidget* parent = nullptr);

  // Replaces the box's text with this UTF-8 text, kept as it is. CR LF, CR
  // and LF each end a line. The first piece goes in at once, the rest on
  // later turns of the event loop; a text set meanwhile replaces the rest.
  void SetText(std::shared_ptr<const std::string> utf8);
  void SetText(std::string_view utf8);
  // The exact text, as given.
  const std::shared_ptr<const std::string>& Text() const { return text_; }
  bool Filling() const { return filling_; }

  // Entries the box's context menu shows below the standard ones.
  void AddMenuEntry(QAction* entry) { menu_entries_.push_back(entry); }

  // How the box's text reads: the results of this page, the results of an
  // earlier page (greyed, with a tooltip that says so), or a reason why
  // there are none (on the tint of the window's error marks).
  enum class TLook { Current, EarlierPage, Failure };
  void SetLook(TLook look);
  TLook Look() const { return look_; }
  static inline const QString EarlierPageTip = QStringLiteral("Результаты прежней страницы");

  // The bytes of the exact text that the selection shows, [first, second).
  std::pair<std::size_t, std::size_t> SelectedBytes() const;
  // The exact text the selection shows: what a copy gives.
  std::string SelectedText() const;
  // Where the bytes [begin, end) of the text, which hold no line end, stand
  // in the view.
  TViewSpan SpanOfBytes(std::size_t begin, std::size_t end);

  // Selects the stretch of the view and brings it to the middle; takes the
  // focus, so that the selection shows, unless the person types elsewhere.
  void ShowSpan(TViewSpan span, bool take_focus = true);

 signals:
  void Filled();
  // A left double-click on a line: its number and its text as shown.
  void LineDoubleClicked(int line, const QString& text);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FillNextPiece();
  void QueueNextPiece();

  std::shared_ptr<const std::string> text_;
  // Over text_; answers questions lazily and keeps what it learnt, so it
  // changes under the const copy.
  mutable std::optional<TViewPositions> positions_;
  QString pending_;  // the display text still to go in, from next_
  qsizetype next_ = 0;
  bool filling_ = false;
  bool piece_queued_ = false;
  std::vector<QAction*> menu_entries_;
  TLook look_ = TLook::Current;
};

}  // namespace morvane
