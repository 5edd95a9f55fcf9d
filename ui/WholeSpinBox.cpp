#include "ui/WholeSpinBox.h"

#include <QLineEdit>

#include "ui/WholeNumber.h"

namespace morvane {

TWholeSpinBox::TWholeSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  // Text that is no number yet (an empty box, a lone sign) stays as typed:
  // the Start request reads such text as 0.
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  connect(lineEdit(), &QLineEdit::returnPressed, this, &TWholeSpinBox::ReturnPressed);
}

QString TWholeSpinBox::Text() const { return lineEdit()->text(); }

void TWholeSpinBox::SetText(const QString& text) { lineEdit()->setText(text); }

void TWholeSpinBox::stepBy(int steps) {
  const std::string next = AddToWholeNumber(Text().toStdString(), steps);
  SetText(QString::fromStdString(next));
  selectAll();
}

QValidator::State TWholeSpinBox::validate(QString& input, int& /*pos*/) const {
  return IsWholeNumberText(input.toStdString()) ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TWholeSpinBox::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

}  // namespace morvane
