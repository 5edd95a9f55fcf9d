#include "ui/FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "ui/ErrorMark.h"
#include "ui/ResultBox.h"

namespace morvane {

namespace {

// A selection longer than this is no text to find, but a stretch to look at.
constexpr std::size_t LongestFoundText = 200;

QToolButton* Button(const char* name, const QString& text, const QString& tip) {
  auto* button = new QToolButton;
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

TFindBar::TFindBar(TResultBox* box, QWidget* parent) : QWidget(parent), box_(box) {
  setObjectName(box->objectName() + QStringLiteral("Find"));
  FindText = new QLineEdit;
  FindText->setObjectName(QStringLiteral("FindText"));
  FindText->setPlaceholderText(QStringLiteral("Найти"));
  FindText->setClearButtonEnabled(true);
  FindText->installEventFilter(this);
  NextButton = Button("NextButton", QStringLiteral("Дальше"), QStringLiteral("Следующее (Enter, F3)"));
  PreviousButton =
      Button("PreviousButton", QStringLiteral("Назад"), QStringLiteral("Предыдущее (Shift+Enter, Shift+F3)"));
  CaseBox = new QCheckBox(QStringLiteral("С учётом регистра"));
  CaseBox->setObjectName(QStringLiteral("CaseBox"));
  CaseBox->setToolTip(QStringLiteral("Различать заглавные и строчные буквы"));
  FindNote = new QLabel;
  FindNote->setObjectName(QStringLiteral("FindNote"));
  CloseButton = Button("CloseButton", QStringLiteral("✕"), QStringLiteral("Закрыть (Esc)"));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(FindText, 1);
  row->addWidget(NextButton);
  row->addWidget(PreviousButton);
  row->addWidget(CaseBox);
  row->addWidget(FindNote);
  row->addWidget(CloseButton);

  connect(FindText, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
  // Typing finds as it goes, from where the last find stood.
  connect(FindText, &QLineEdit::textEdited, this, [this] { Find(TFindWay::Forward, true); });
  connect(NextButton, &QToolButton::clicked, this, &TFindBar::FindNext);
  connect(PreviousButton, &QToolButton::clicked, this, &TFindBar::FindPrevious);
  connect(CaseBox, &QCheckBox::toggled, this, [this] { Find(TFindWay::Forward, true); });
  connect(CloseButton, &QToolButton::clicked, this, &TFindBar::Close);

  // F3 and Shift+F3 in the box or the bar; Ctrl+F is the window's.
  QWidget* area = parent ? parent : this;
  auto* next = new QShortcut(QKeySequence::FindNext, area);
  next->setContext(Qt::WidgetWithChildrenShortcut);
  connect(next, &QShortcut::activated, this, &TFindBar::FindNext);
  auto* previous = new QShortcut(QKeySequence::FindPrevious, area);
  previous->setContext(Qt::WidgetWithChildrenShortcut);
  connect(previous, &QShortcut::activated, this, &TFindBar::FindPrevious);
  hide();
}

void TFindBar::Open() {
  const auto [begin, end] = box_->SelectedBytes();
  if (begin < end && end - begin <= LongestFoundText) {
    const std::string selected = box_->SelectedText();
    if (selected.find_first_of("\r\n") == std::string::npos)
      FindText->setText(QString::fromStdString(selected));
  }
  ShowNote({});
  show();
  FindText->selectAll();
  FindText->setFocus(Qt::ShortcutFocusReason);
}

void TFindBar::Close() {
  hide();
  box_->setFocus(Qt::OtherFocusReason);
}

void TFindBar::FindNext() { Find(TFindWay::Forward); }

void TFindBar::FindPrevious() { Find(TFindWay::Back); }

void TFindBar::Find(TFindWay way, bool from_selection_start) {
  if (isHidden()) Open();
  const std::string needle = FindText->text().toStdString();
  if (needle.empty()) {
    ShowNote({});
    return;
  }
  const auto [begin, end] = box_->SelectedBytes();
  const std::size_t from = way == TFindWay::Back || from_selection_start ? begin : end;
  const TLetterCase letter_case =
      CaseBox->isChecked() ? TLetterCase::Matters : TLetterCase::Ignored;
  const std::optional<TTextFound> found = find_.Find(box_->Text(), needle, from, way, letter_case);
  if (!found) {
    ShowNote(MissingNote);
    return;
  }
  box_->ShowSpan(box_->SpanOfBytes(found->offset, found->offset + needle.size()), false);
  ShowNote(!found->wrapped                ? QString()
           : way == TFindWay::Forward ? WrappedAtEndNote
                                      : WrappedAtStartNote);
}

void TFindBar::ShowNote(const QString& note) {
  FindNote->setText(note);
  QPalette palette = FindText->palette();
  palette.setColor(QPalette::Base, note == MissingNote ? TErrorMark::MarkColor
                                                       : QPalette().color(QPalette::Base));
  FindText->setPalette(palette);
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FindText && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      Close();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ShiftModifier)) {
      FindPrevious();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace morvane
