// The mark on an edit box that says why a request brought nothing back: a
// tinted box whose tooltip is the reason. It stays until Clear().
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QLineEdit;

namespace morvane {

class TErrorMark {
 public:
  // Light red: plainly a warning, and dark text stays readable on it.
  static inline const QColor MarkColor{0xff, 0xd6, 0xd6};

  explicit TErrorMark(QLineEdit* edit) : edit_(edit) {}

  // The first Show() remembers the box's own tooltip and colours; Clear()
  // puts them back.
  void Show(const QString& reason);
  void Clear();
  bool Shown() const { return shown_; }

 private:
  QLineEdit* edit_;
  QString own_tooltip_;
  QPalette own_palette_;
  bool shown_ = false;
};

}  // namespace morvane
