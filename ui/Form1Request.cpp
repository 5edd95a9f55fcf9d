// TForm1's side of the Start request: the inputs it offers, the results it
// shows, and the request's start and end on the window's thread.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QLineEdit>
#include <QToolButton>

#include "ui/ByteCountText.h"
#include "ui/Form1.h"
#include "ui/PageMemo.h"
#include "ui/QtText.h"
#include "ui/ResultBox.h"
#include "ui/WholeSpinBox.h"

namespace morvane {
std::string TForm1::AddressText() { return Edit1->text().toStdString(); }

std::string TForm1::PatternText(int edit) {
  QLineEdit* const edits[] = {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
  if (edit < EmailEdit || edit > OwnEdit) return {};
  return edits[edit - EmailEdit]->text().toStdString();
}

std::string TForm1::GroupNumberText() { return SpinEdit1->Text().toStdString(); }

void TForm1::SetResultText(int box, std::string_view utf8) {
  if (box < EmailBox || box > SourceBox) return;
  RichEdits[box - EmailBox]->SetText(Utf8(utf8));
  emit ResultShown(box);
}

void TForm1::SetPageText(TPageBytes bytes, std::string_view content_type) {
  Memo1->SetPage(std::move(bytes), content_type);
}

TPageBytes TForm1::PageText() { return Memo1->Page(); }

std::string TForm1::PageContentType() { return Memo1->ContentType(); }

void TForm1::ShowPageCharset(std::string_view charset) {
  PageControl1->setTabToolTip(SourceBox - EmailBox,
                              QStringLiteral("Кодировка: %1").arg(CharsetCaption(charset)));
}

void TForm1::SetStartEnabled(bool enabled) {
  // The request enables Start as soon as its download fails, before it has
  // ended; Start waits for the end, so that requests never overlap.
  SpeedButton1->setEnabled(enabled && !runner_.Running());
}

void TForm1::ClearReasons() {
  address_mark_.Clear();
  own_pattern_mark_.Clear();
}

// An Edit7 left empty is no pattern of the person's that failed: no mark.
void TForm1::ShowOwnPatternError(std::string_view message) {
  if (Edit7->text().isEmpty()) return;
  own_pattern_mark_.Show(Utf8(message));
}

void TForm1::ShowDownloadError(std::string_view message) { address_mark_.Show(Utf8(message)); }

void TForm1::SpeedButton1Click() {
  if (runner_.Running()) return;
  // A set chosen by hand was for the page it was chosen on.
  charset_choice_.clear();
  CharsetChoices->actions().front()->setChecked(true);
  RunRequest(TRunKind::StartRequest);
}

void TForm1::ChooseCharset(const std::string& charset) {
  if (!runner_.Running() && Memo1->HoldsPage()) {
    charset_choice_ = charset;
    RunRequest(TRunKind::ExtractionsAgain);
  }
  for (QAction* choice : CharsetChoices->actions())
    if (choice->data().toString().toStdString() == charset_choice_) choice->setChecked(true);
}

void TForm1::RunRequest(TRunKind kind) {
  const bool started = runner_.Start(
      TRequestInputs::Take(*this), kind, [this](std::uint64_t bytes) { ShowProgress(bytes); },
      [this] { FinishRequest(); });
  if (!started) return;
  SpeedButton1->setEnabled(false);
  CharsetMenu->setEnabled(false);
  ProgressLabel->clear();
  SetBusy(true);
}

void TForm1::ShowProgress(std::uint64_t bytes) {
  ProgressLabel->setText(Utf8(ByteCountText(bytes)));
  ProgressLabel->setToolTip(QStringLiteral("Получено байт: %1").arg(bytes));
}

void TForm1::FinishRequest() {
  EndRequestLook();
  emit RequestFinished();
}

void TForm1::EndRequestLook() {
  SetBusy(false);
  ProgressLabel->clear();
  ProgressLabel->setToolTip({});
  SpeedButton1->setEnabled(true);
  CharsetMenu->setEnabled(true);
}

void TForm1::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (runner_.Running()) {
    runner_.Abandon();
    EndRequestLook();
  }
  event->accept();
}

}  // namespace morvane
