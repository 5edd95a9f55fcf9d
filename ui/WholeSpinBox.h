// A spin box over whole numbers of any size (SpinEdit1). QSpinBox stops at
// the limits of int; this one keeps its value as the decimal text it shows.
#pragma once

#include <QAbstractSpinBox>
#include <QString>

namespace morvane {

class TWholeSpinBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TWholeSpinBox(QWidget* parent = nullptr);

  // The text as shown: a sign and digits, either possibly missing.
  QString Text() const;
  void SetText(const QString& text);

  // The arrows, the arrow keys, Page Up/Down and the wheel step by whole
  // numbers; text that is no number yet steps from 0.
  void stepBy(int steps) override;

 signals:
  // Enter in the box.
  void ReturnPressed();

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  StepEnabled stepEnabled() const override;
};

}  // namespace morvane
