// Reading the window's controls the way a person sees them.
#pragma once

#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace morvane::test {

// The control with that object name anywhere in the window, or nullptr.
template <typename TWidget = QWidget>
TWidget* Control(const QWidget& window, const QString& name) {
  return window.findChild<TWidget*>(name);
}

// The text, caption or title a control shows ("" for kinds without one).
inline QString ShownText(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<const QToolButton*>(control)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (auto* box = qobject_cast<const QPlainTextEdit*>(control)) return box->toPlainText();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) return spin->text();
  return {};
}

// Whether a person may type into it; -1 for kinds that take no text.
inline int ReadOnlyState(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->isReadOnly();
  if (auto* box = qobject_cast<const QPlainTextEdit*>(control)) return box->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) return spin->isReadOnly();
  return -1;
}

}  // namespace morvane::test
