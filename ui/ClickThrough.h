// A press outside a popup list that reaches what it was aimed at. A popup
// (a completer's list) takes every press while it is open and, on X11 and
// the like, drops the one outside it after closing: the first click on
// Start or a tab while the address box's list is open would do nothing.
// Watching the popup, this closes it on such a press and hands the same
// press to the window under it, so that the click goes on as it began.
#pragma once

#include <QObject>

class QWidget;

namespace morvane {

class TClickThrough : public QObject {
 public:
  // Watches popup, and goes with it. Install after the popup's own filters
  // (a completer's), so that it sees the press first.
  explicit TClickThrough(QWidget* popup);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* popup_;
};

}  // namespace morvane
