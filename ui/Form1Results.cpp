// TForm1's side of the results a person keeps: a box or all seven saved to a
// file, and a result line found in the page source.
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "ui/Form1.h"
#include "ui/QtText.h"
#include "ui/ResultBox.h"
#include "ui/WholeFile.h"

namespace morvane {
namespace {
// What the dialogs suggest, named by the keys of --json.
const QString BoxFileNames[] = {"email.txt",    "url.txt", "javascript.txt", "description.txt",
                                "keywords.txt", "own.txt", "source.txt"};
const QString AllResultsFileName = QStringLiteral("results.json");

// A tooltip quotes this much of a line: a script's line may run for pages.
constexpr qsizetype QuotedChars = 100;

QString Quoted(const QString& text) {
  return text.size() <= QuotedChars ? text : text.left(QuotedChars) + QStringLiteral("…");
}
}  // namespace

void TForm1::SaveBox(int box) {
  if (box < EmailBox || box > SourceBox) return;
  SaveFile(QStringLiteral("Сохранить как"), BoxFileNames[box - EmailBox],
           [this, box](std::ostream& out) {
             const std::string_view text = record_.ShownText(box);
             out.write(text.data(), static_cast<std::streamsize>(text.size()));
           });
}

void TForm1::SaveAll() {
  SaveFile(QStringLiteral("Сохранить все результаты"), AllResultsFileName,
           [this](std::ostream& out) { WriteRecordJson(record_.AsShown(), out); });
}

// The text is taken once the path is chosen: the dialog runs events.
void TForm1::SaveFile(const QString& caption, const QString& name,
                      const std::function<void(std::ostream&)>& write) {
  const QString path = choose_save_path_(caption, QDir(save_folder_).filePath(name));
  if (path.isEmpty()) return;
  save_folder_ = QFileInfo(path).absolutePath();
  const QString failure = WriteWholeFile(path, write);
  if (failure.isEmpty())
    ShowNote(SavedNote, QStringLiteral("Сохранено в %1").arg(path));
  else
    ShowNote(NotSavedNote, failure, true);
}

void TForm1::FindInSource(int box, int line, const QString& text) {
  if (text.isEmpty()) return;
  TResultBox* source = RichEdits[SourceBox - EmailBox];
  if (source->Filling()) {
    ShowNote(SourceFillingNote, QStringLiteral("Исходник ещё заполняется"));
    return;
  }
  const TShownText shown{source->Text(), static_cast<std::size_t>(TResultBox::DisplayLineLimit)};
  const TFound found = source_find_.Find(shown, {box, line}, text.toStdString());
  if (found.end == TFindEnd::Missing) {
    ShowNote(MissingNote, QStringLiteral("В исходнике нет «%1»").arg(Quoted(text)));
    return;
  }
  BringToFront(SourceBox);
  source->ShowSpan(found.view);
  if (found.end == TFindEnd::Wrapped)
    ShowNote(WrappedNote, QStringLiteral("Дальше в исходнике этого нет: снова с начала"));
  else
    ClearNote();
}

// A note stays NoteShownMs, then fades.
void TForm1::ShowNote(const QString& text, const QString& tip, bool failure) {
  NoteLabel->setText(text);
  NoteLabel->setToolTip(tip);
  NoteLabel->setAutoFillBackground(failure);
  NoteFade->setOpacity(1.0);
  if (text.isEmpty())
    NoteTimer->stop();
  else
    NoteTimer->start();
}

void TForm1::ClearNote() { ShowNote({}, {}); }

// Elided to the line's width; the whole text in its tooltip.
void TForm1::ShowStatus(const TStatusLine& status) {
  shown_status_ = status;
  const QString text = Utf8(status.text);
  QFont font = StatusLine->font();
  font.setBold(status.failure);
  StatusLine->setFont(font);
  StatusLine->setAutoFillBackground(status.failure);
  const QString shown =
      QFontMetrics(font).elidedText(text, Qt::ElideMiddle, StatusLine->contentsRect().width());
  StatusLine->setText(shown);
  StatusLine->setToolTip(shown == text ? QString() : text);
}

}  // namespace morvane
