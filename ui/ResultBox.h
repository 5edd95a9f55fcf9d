// RichEdit1..RichEdit7: an editable plain-text box for one result list or the
// page source. Plain text because a rich-text layout of a 20 MiB page would
// stop the window; filled piece by piece for the same reason.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "ui/SourceFind.h"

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

  // Both scroll bars, no word wrap, editable; Tab moves the focus on.
  explicit TResultBox(QWidget* parent = nullptr);

  // Replaces the box's text. CR LF, CR and LF each end a line. The first
  // piece goes in at once, the rest on later turns of the event loop; the box
  // is read-only until Filled(). A text set meanwhile replaces the rest.
  void SetText(const QString& text);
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

  // Whether the person has changed the text since it was set (undoing the
  // change makes it unchanged again).
  bool EditedByHand() const;
  // The text as the document now holds it, for a box edited by hand: its
  // lines are the display lines, and nothing is cut any more. Kept until
  // the text changes again.
  TShownText DocumentText();

  // Selects the stretch of the view, brings it to the middle and takes the
  // focus, so that the selection shows.
  void ShowSpan(TViewSpan span);

 signals:
  void Filled();
  // A left double-click on a line: its number and its text as shown.
  void LineDoubleClicked(int line, const QString& text);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void FillNextPiece();
  void QueueNextPiece();

  QString pending_;  // the display text still to go in, from next_
  qsizetype next_ = 0;
  bool filling_ = false;
  bool piece_queued_ = false;
  std::vector<QAction*> menu_entries_;
  TLook look_ = TLook::Current;
  std::shared_ptr<const std::string> document_text_;  // DocumentText(), null once changed
};

}  // namespace morvane
