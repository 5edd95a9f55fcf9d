// The find bar under a result box: Ctrl+F opens it, Enter (or «Дальше», F3)
// finds the next occurrence, Shift+Enter («Назад», Shift+F3) the one
// before, «С учётом регистра» tells capital letters from small ones, and
// Escape closes it. The search runs over the box's exact text (TextFind.h),
// so a 20 MiB page answers at once, and the occurrence is selected in the
// box; going round an end says so, and a text the box does not hold reads
// «не найдено».
#pragma once

#include <QWidget>

#include "app/text/TextFind.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace morvane {

class TResultBox;

class TFindBar : public QWidget {
  Q_OBJECT

 public:
  static inline const QString MissingNote = QStringLiteral("не найдено");
  static inline const QString WrappedAtEndNote = QStringLiteral("с начала");
  static inline const QString WrappedAtStartNote = QStringLiteral("с конца");

  explicit TFindBar(TResultBox* box, QWidget* parent = nullptr);

 public slots:
  // Shown, with the box's selection as the text to find when it is one
  // short line, and the focus in it.
  void Open();
  void Close();
  void FindNext();
  void FindPrevious();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Find(TFindWay way, bool from_selection_start = false);
  void ShowNote(const QString& note);

  TResultBox* box_;
  QLineEdit* FindText = nullptr;
  QToolButton* NextButton = nullptr;
  QToolButton* PreviousButton = nullptr;
  QCheckBox* CaseBox = nullptr;
  QLabel* FindNote = nullptr;
  QToolButton* CloseButton = nullptr;
  TTextFind find_;
};

}  // namespace morvane
