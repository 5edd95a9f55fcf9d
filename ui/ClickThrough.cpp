#include "ui/ClickThrough.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace morvane {

TClickThrough::TClickThrough(QWidget* popup) : QObject(popup), popup_(popup) {
  popup->installEventFilter(this);
}

bool TClickThrough::eventFilter(QObject* watched, QEvent* event) {
  if (watched != popup_ || event->type() != QEvent::MouseButtonPress) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  const QPoint global = press->globalPosition().toPoint();
  if (popup_->rect().contains(popup_->mapFromGlobal(global))) return false;
  popup_->hide();
  QWidget* target = QApplication::widgetAt(global);
  QWindow* window = target ? target->window()->windowHandle() : nullptr;
  if (!window) return true;
  // Delivered at once, as the press itself would have been: the release
  // that follows then finds the widget it belongs to.
  const QPointF local = window->mapFromGlobal(press->globalPosition());
  QMouseEvent again(QEvent::MouseButtonPress, local, local, press->globalPosition(),
                    press->button(), press->buttons(), press->modifiers(),
                    press->pointingDevice());
  QCoreApplication::sendEvent(window, &again);
  return true;
}

}  // namespace morvane
