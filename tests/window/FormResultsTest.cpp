// Results a person keeps: a box saved through its context menu, all seven
// with Ctrl+S, a failure to write shown in place; and a double-click on a
// result line finding it in the Source tab, occurrence after occurrence.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "FormProbe.h"
#include "ui/FindBar.h"
#include "LocalServer.h"
#include "tests/grabber/FullFolder.h"
#include "ui/Form1.h"
#include "ui/ResultBox.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Upper limits only: a wait returns as soon as its signal or condition comes, so a generous bound
// costs time only in a failing test.
constexpr int RequestBoundMs = 60000;
constexpr int FillBoundMs = 900000;  // a 20 MiB page in a sanitizer build

// A page with CR LF, LF and CR line ends, and a script with a line break of
// its own.
const std::string Page =
    "<html><head><meta name=\"description\" content=\"Страница\">\r\n"
    "<script>var a;\nvar b;</script></head>\r\n"
    "<body>mail@example.org, other@example.org\r"
    "<a href=\"http://example.org/a\">a</a>\n</body></html>\r\n";

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(no file)";
  return file.readAll();
}

// Boxes are numbered from 1 and tabs from 0, so box 7 is RichEdit7 on tab index 6; hence the "box
// - 1" wherever a tab is chosen.
TResultBox* Box(const TForm1& form, int box) {
  return Control<TResultBox>(form, QStringLiteral("RichEdit%1").arg(box));
}

QLabel* Note(const TForm1& form) { return Control<QLabel>(form, "NoteLabel"); }

QTabWidget* Tabs(const TForm1& form) { return Control<QTabWidget>(form, "PageControl1"); }

// The wait runs the event loop, which lets the filling go on. On a timeout the macro returns from
// this helper alone: the failure is recorded, but the calling test runs on.
void WaitFilled(TResultBox* box) { QTRY_VERIFY_WITH_TIMEOUT(!box->Filling(), FillBoundMs); }

// Opens the box's context menu as a right-click does, and picks the entry
// with the caption; returns every caption the menu showed.
QStringList PickFromMenu(TResultBox* box, const QString& caption) {
  QStringList captions;
  // Armed before the event is sent, since the menu is expected to hold sendEvent until it closes.
  // The timer then fires inside the menu's own event loop, and the captions taken by reference are
  // complete when sendEvent returns.
  QTimer::singleShot(0, box, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no popup the list stays empty, and the caller's check for a caption fails.
    if (!menu) return;
    for (QAction* entry : menu->actions()) {
      captions << entry->text();
      if (entry->text() == caption) menu->setActiveAction(entry);
    }
    // Return triggers the entry made active above. Without a match Escape closes the menu, which
    // would otherwise stay open and block the test.
    QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
  });
  const QPoint at(5, 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
  QApplication::sendEvent(box->viewport(), &event);
  return captions;
}

// A double-click in the middle of a line of the box, as a person makes it.
void DoubleClickLine(TResultBox* box, int line) {
  // Lines count from 0. The rectangle is that of a cursor at the start of the block, in viewport
  // coordinates, so the click lands at the line's left edge, halfway down its height. Nothing
  // scrolls here: the line must already be in view.
  QTextCursor cursor(box->document()->findBlockByNumber(line));
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(cursor).center());
}

}  // namespace

class FormResultsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void everyBoxSavesItsExactText_data();
  void everyBoxSavesItsExactText();
  void ctrlSSavesAllResultsAsJson();
  void savedJsonTellsAnOwnPatternFailure();
  void failureToWriteIsShown();
  void savingOverAPipeALinkOrAFullDevice();
  void savedJsonTellsAFailedRequest();
  void givingUpSavesNothing();
  void savingWaitsForTheRequest();
  void doubleClickFindsOccurrenceAfterOccurrence();
  void doubleClickOnALineThePageLacks();
  void boxesTakeNoTyping();
  void ctrlFFindsInTheBoxInFront();
  void findOnALargePage();

 private:
  // Runs a Start request on the test page and waits for its end.
  void RequestPage(const QString& own = {});
  // Puts a source and a list of results in the boxes, as a request does.
  void ShowResults(const std::string& source, int box, const std::string& list);

  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<TForm1> form_;
  // Empty stands for a dialog the person gave up.
  QString next_path_;  // what the file dialog picks
  // Gains one entry per dialog, so its size also tells how many were opened; suggested_ keeps just
  // the latest name.
  QStringList dialog_captions_;
  QString suggested_;
};

void FormResultsTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  server_ = std::make_unique<TLocalServer>(std::map<std::string, TPage>{{"/page", {Page}}});
  form_ = std::make_unique<TForm1>();
  // The path is read when the form asks, not now, so a test can change next_path_ between two
  // saves.
  form_->SetSavePathChooser([this](const QString& caption, const QString& suggested) {
    dialog_captions_ << caption;
    suggested_ = suggested;
    return next_path_;
  });
  form_->show();
  // One test object serves all tests and rows, so captions from the previous one would still be
  // here.
  dialog_captions_.clear();
}

// Runs after a failed test too. The form goes before the server it may still be talking to, and
// the folder goes last, taking the saved files with it.
void FormResultsTest::cleanup() {
  form_.reset();
  server_.reset();
  folder_.reset();
}

void FormResultsTest::RequestPage(const QString& own) {
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(server_->Url("/page")));
  Control<QLineEdit>(*form_, "Edit7")->setText(own);
  // The spy has to exist before the click, and wait() counts only signals that arrive after it is
  // called; the form must therefore report the end from the event loop, not within the click.
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
  // A failure here leaves only this helper; the calling test continues with whatever the boxes
  // hold.
  QVERIFY(finished.wait(RequestBoundMs));
}

void FormResultsTest::ShowResults(const std::string& source, int box, const std::string& list) {
  form_->SetSourceText(std::make_shared<const std::string>(source));
  form_->SetResultText(box, list);
  WaitFilled(Box(*form_, SourceBox));
  WaitFilled(Box(*form_, box));
  // The box has to be on the visible tab before a test can double-click a line in it.
  Tabs(*form_)->setCurrentIndex(box - 1);
}

void FormResultsTest::everyBoxSavesItsExactText_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("suggested");
  // Every result ends in CR LF, the last one included.
  QTest::newRow("Email") << 1 << QByteArray("mail@example.org\r\nother@example.org\r\n")
                         << "email.txt";
  QTest::newRow("URL") << 2 << QByteArray("http://example.org/a\r\n") << "url.txt";
  // The LF inside the script belongs to the match and stays a bare LF; only the end added after
  // the result is CR LF.
  QTest::newRow("JavaScript") << 3 << QByteArray("<script>var a;\nvar b;</script>\r\n")
                              << "javascript.txt";
  QTest::newRow("Описание") << 4 << QByteArray("Страница\r\n") << "description.txt";
  // The page has no keywords, yet saving must still create a file, of zero bytes.
  QTest::newRow("Кейворды") << 5 << QByteArray() << "keywords.txt";
  // The pattern (other)@ matches "other@" in the page, and the group alone makes the result:
  // "other".
  QTest::newRow("Своё") << 6 << QByteArray("other\r\n") << "own.txt";
  // The mixed line ends must come back as served. A text document turns them all into block
  // breaks, so the displayed text alone could not give these bytes.
  QTest::newRow("Исходник") << 7 << QByteArray::fromStdString(Page) << "source.txt";
}

void FormResultsTest::everyBoxSavesItsExactText() {
  QFETCH(int, box);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, suggested);
  RequestPage(QStringLiteral("(other)@"));
  Tabs(*form_)->setCurrentIndex(box - 1);
  next_path_ = folder_->filePath(QStringLiteral("box%1.txt").arg(box));

  const QStringList captions = PickFromMenu(Box(*form_, box), QStringLiteral("Сохранить как…"));
  QVERIFY2(captions.contains(QStringLiteral("Сохранить все результаты…")),
           qPrintable(captions.join(" | ")));
  QCOMPARE(captions.contains(QStringLiteral("Кодировка")), box == SourceBox);
  QCOMPARE(dialog_captions_, QStringList{QStringLiteral("Сохранить как")});
  QCOMPARE(QFileInfo(suggested_).fileName(), suggested);
  QCOMPARE(FileBytes(next_path_), bytes);
  QCOMPARE(ShownText(Note(*form_)), TForm1::SavedNote);
  QVERIFY(Note(*form_)->toolTip().contains(next_path_));
  // The note goes of itself after a few seconds (waited for once).
  if (box == EmailBox)
    QTRY_COMPARE_WITH_TIMEOUT(ShownText(Note(*form_)), QString(),
                              TForm1::NoteShownMs + TForm1::NoteFadeMs + 5000);
}

void FormResultsTest::ctrlSSavesAllResultsAsJson() {
  RequestPage(QStringLiteral("(other)@"));
  next_path_ = folder_->filePath(QStringLiteral("all.json"));
  QApplication::setActiveWindow(form_.get());
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(Box(*form_, LinksBox), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(dialog_captions_, QStringList{QStringLiteral("Сохранить все результаты")});
  QCOMPARE(QFileInfo(suggested_).fileName(), QStringLiteral("results.json"));

  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(FileBytes(next_path_), &error);
  QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
  const QJsonObject all = json.object();
  const QStringList keys = {"address",    "final_address", "email",   "url",
                            "javascript", "description",   "keywords", "own",
                            "source",     "message",       "own_error", "status",
                            "charset",    "partial",       "reason",   "reason_code",
                            "fetched_at", "rendered", "lists"};
  QCOMPARE(all.keys().size(), keys.size());
  for (const QString& key : keys) QVERIFY2(all.contains(key), qPrintable(key));
  QCOMPARE(all["email"].toString(), QStringLiteral("mail@example.org\r\nother@example.org\r\n"));
  QCOMPARE(all["own"].toString(), QStringLiteral("other\r\n"));
  QCOMPARE(all["source"].toString(), QString::fromStdString(Page));
  QVERIFY(all["own_error"].isNull() && all["message"].isNull() && all["reason"].isNull());
  QVERIFY(all["reason_code"].isNull());
  // Which page, and when it came.
  const QString address = Control<QLineEdit>(*form_, "Edit1")->text();
  QCOMPARE(all["address"].toString(), address);
  QCOMPARE(all["final_address"].toString(), address);
  const QDateTime fetched = QDateTime::fromString(all["fetched_at"].toString(), Qt::ISODate);
  QVERIFY2(fetched.isValid() && fetched.timeSpec() == Qt::UTC, qPrintable(all["fetched_at"].toString()));
  QVERIFY(std::abs(fetched.secsTo(QDateTime::currentDateTimeUtc())) < 600);
  QCOMPARE(all["status"].toInt(), 200);
  QCOMPARE(all["charset"].toString(), QStringLiteral("utf-8"));
  QCOMPARE(all["partial"].toBool(), false);
  const QJsonObject lists = all["lists"].toObject();
  QCOMPARE(lists["email"].toArray(),
           (QJsonArray{QStringLiteral("mail@example.org"), QStringLiteral("other@example.org")}));
  QCOMPARE(lists["javascript"].toArray(),
           QJsonArray{QStringLiteral("<script>var a;\nvar b;</script>")});
}

void FormResultsTest::savedJsonTellsAnOwnPatternFailure() {
  // A good request first, so that the own box has a result, "other", which the failing pattern "("
  // must replace.
  RequestPage(QStringLiteral("(other)@"));
  RequestPage(QStringLiteral("("));
  QVERIFY(ShownText(Box(*form_, OwnBox)).startsWith(QStringLiteral("TPattern")));
  next_path_ = folder_->filePath(QStringLiteral("failed.json"));
  form_->SaveAll();
  const QJsonObject all = QJsonDocument::fromJson(FileBytes(next_path_)).object();
  QVERIFY(all["own"].isNull());  // the box shows no result but the failure
  QVERIFY(all["own_error"].toString().startsWith(QStringLiteral("TPattern")));
  // The box saves what it shows: the failure.
  next_path_ = folder_->filePath(QStringLiteral("own.txt"));
  form_->SaveBox(OwnBox);
  QCOMPARE(QString::fromUtf8(FileBytes(next_path_)), all["own_error"].toString());
}

void FormResultsTest::savedJsonTellsAFailedRequest() {
  RequestPage();
  Control<QLineEdit>(*form_, "Edit1")->setText(QStringLiteral("no address"));
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
  QVERIFY(finished.wait(RequestBoundMs));
  next_path_ = folder_->filePath(QStringLiteral("refused.json"));
  form_->SaveAll();
  const QJsonObject all = QJsonDocument::fromJson(FileBytes(next_path_)).object();
  // Box 1 shows the message, as --json says it; the others what they show.
  QVERIFY(all["email"].isNull());
  QCOMPARE(all["message"].toString(), QStringLiteral("Введите корректный адрес!"));
  QVERIFY(!all["url"].toString().isEmpty());
  QVERIFY(!all["reason"].toString().isEmpty());
  QCOMPARE(all["reason_code"].toString(), QStringLiteral("address"));
  QCOMPARE(all["address"].toString(), QStringLiteral("no address"));
  QVERIFY(all["final_address"].isNull() && all["fetched_at"].isNull());
}

void FormResultsTest::failureToWriteIsShown() {
  form_->SetResultText(EmailBox, "a@b.org\r\n");
  // A folder where the file should be: nothing can be written there.
  next_path_ = folder_->path();
  form_->SaveBox(EmailBox);
  QCOMPARE(ShownText(Note(*form_)), TForm1::NotSavedNote);
  QVERIFY2(Note(*form_)->toolTip().startsWith(QStringLiteral("Не удалось записать ") + next_path_),
           qPrintable(Note(*form_)->toolTip()));
  QVERIFY(Note(*form_)->autoFillBackground());                         // on the marks' tint
  // The label holds just the short note; the path, which can be long, goes to the tool tip.
  QVERIFY(Note(*form_)->sizeHint().width() <= Note(*form_)->width());  // the note fits its place

  // A later save that works says so, and the tint goes.
  next_path_ = folder_->filePath(QStringLiteral("a.txt"));
  form_->SaveBox(EmailBox);
  QCOMPARE(ShownText(Note(*form_)), TForm1::SavedNote);
  QVERIFY(!Note(*form_)->autoFillBackground());
  QCOMPARE(FileBytes(next_path_), QByteArray("a@b.org\r\n"));
}

// As an editor saves: a pipe or a device is never replaced, a file of two
// names keeps both, and a failure names the file and the cause.
void FormResultsTest::savingOverAPipeALinkOrAFullDevice() {
  form_->SetResultText(EmailBox, "a@b.org\r\n");
  const auto failure_shown = [&](const QString& cause) {
    QCOMPARE(ShownText(Note(*form_)), TForm1::NotSavedNote);
    QCOMPARE(Note(*form_)->toolTip(), QStringLiteral("Не удалось записать %1: %2").arg(next_path_, cause));
  };
  // A pipe no program reads: refused at once.
  next_path_ = folder_->filePath(QStringLiteral("pipe"));
  QCOMPARE(mkfifo(next_path_.toLocal8Bit().constData(), 0600), 0);
  form_->SaveBox(EmailBox);
  failure_shown(QStringLiteral("это канал, из которого никто не читает"));
  struct stat facts {};
  QCOMPARE(stat(next_path_.toLocal8Bit().constData(), &facts), 0);
  QVERIFY(S_ISFIFO(facts.st_mode));
  // A file of two names: both hold the new text.
  const QString first = folder_->filePath(QStringLiteral("first.txt"));
  next_path_ = folder_->filePath(QStringLiteral("second.txt"));
  QFile old(first);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  QCOMPARE(link(first.toLocal8Bit().constData(), next_path_.toLocal8Bit().constData()), 0);
  form_->SaveBox(EmailBox);
  QCOMPARE(ShownText(Note(*form_)), TForm1::SavedNote);
  QCOMPARE(FileBytes(first), QByteArray("a@b.org\r\n"));
  // A device that is full: written into, still a device, and never «Сохранено».
  const TFullFolder full;
  if (!full.Made()) QSKIP(full.Why().c_str());
  next_path_ = QString::fromStdString(full.FullDevice());
  form_->SaveBox(EmailBox);
  failure_shown(QStringLiteral("на устройстве нет места"));
  QCOMPARE(stat(full.FullDevice().c_str(), &facts), 0);
  QVERIFY(S_ISCHR(facts.st_mode));
  // So is a file on a full disk, whose old text stays.
  next_path_ = QString::fromStdString(full.OldFile());
  form_->SaveAll();
  failure_shown(QStringLiteral("на устройстве нет места"));
  QCOMPARE(FileBytes(next_path_), QByteArray(TFullFolder::OldText));
}

void FormResultsTest::givingUpSavesNothing() {
  form_->SetResultText(EmailBox, "a@b.org\r\n");
  // An empty path from the chooser means the dialog was cancelled: both saves still ask, but leave
  // neither a file nor a note.
  next_path_.clear();
  form_->SaveBox(EmailBox);
  form_->SaveAll();
  QCOMPARE(dialog_captions_.size(), 2);
  QCOMPARE(ShownText(Note(*form_)), QString());
  QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList());
}

void FormResultsTest::savingWaitsForTheRequest() {
  // This path sends some first bytes and then holds the answer until ReleaseStall, so the request
  // is surely still running when the actions are checked.
  Control<QLineEdit>(*form_, "Edit1")
      ->setText(QString::fromStdString(server_->Url(TLocalServer::StallPath)));
  QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
  auto* save_all = form_->findChild<QAction*>(QStringLiteral("SaveAllAction"));
  auto* save_one = form_->findChild<QAction*>(QStringLiteral("SaveAction1"));
  QVERIFY(!save_all->isEnabled() && !save_one->isEnabled());
  // Late enough to follow the click, yet in time: the request cannot finish before the release on
  // the next line.
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  server_->ReleaseStall();
  QVERIFY(finished.wait(RequestBoundMs));
  QVERIFY(save_all->isEnabled() && save_one->isEnabled());
}

void FormResultsTest::doubleClickFindsOccurrenceAfterOccurrence() {
  // Three occurrences, far apart, behind CR LF lines and a line long enough
  // to be cut for display.
  std::string source = "<p>x@y.org</p>\r\n";
  for (int line = 0; line < 2000; ++line) source += "<p>filler line</p>\r\n";
  // The address stands past the display limit. Offsets in the source and in the box differ here in
  // any case: 2001 CR LF ends come before this line, two characters each in the source but one
  // position each in the box.
  source += std::string(TResultBox::DisplayLineLimit + 10, 'z') + " x@y.org\r\n";
  for (int line = 0; line < 2000; ++line) source += "<p>filler line</p>\n";
  source += "x@y.org";
  ShowResults(source, EmailBox, "a@b.org\r\nx@y.org\r\n");
  TResultBox* shown = Box(*form_, SourceBox);
  const QString needle = QStringLiteral("x@y.org");

  int from = 0;
  // Clicks 0 to 2 reach the three occurrences in order; click 3 finds none further on, goes back
  // to the first and shows the wrapped note.
  for (int click = 0; click < 4; ++click) {
    Tabs(*form_)->setCurrentIndex(EmailBox - 1);
    DoubleClickLine(Box(*form_, EmailBox), 1);
    QCOMPARE(Tabs(*form_)->currentIndex(), SourceBox - 1);
    // Where a search of the shown text finds it, going round after the third.
    QTextCursor expected = shown->document()->find(needle, from);
    if (expected.isNull()) expected = shown->document()->find(needle, 0);
    QCOMPARE(shown->textCursor().selectionStart(), expected.selectionStart());
    QCOMPARE(shown->textCursor().selectedText(), needle);
    // Selecting is not enough: the box must also scroll to the place, thousands of lines down for
    // the later occurrences.
    QVERIFY(shown->viewport()->rect().contains(shown->cursorRect().center()));
    QCOMPARE(ShownText(Note(*form_)), click == 3 ? TForm1::WrappedNote : QString());
    from = expected.selectionEnd();
  }
  // Another line starts from the top again.
  Tabs(*form_)->setCurrentIndex(EmailBox - 1);
  form_->SetResultText(LinksBox, "filler line\r\n");
  Tabs(*form_)->setCurrentIndex(LinksBox - 1);
  WaitFilled(Box(*form_, LinksBox));
  DoubleClickLine(Box(*form_, LinksBox), 0);
  QCOMPARE(shown->textCursor().selectionStart(),
           shown->document()->find("filler line").selectionStart());
}

void FormResultsTest::doubleClickOnALineThePageLacks() {
  // Two lines that each end in CR LF give three blocks, so block 2 is the empty one clicked
  // further down.
  ShowResults("<p>a@b.org</p>\r\n", EmailBox, "a@b.org\r\nnot@there.org\r\n");
  DoubleClickLine(Box(*form_, EmailBox), 1);
  QCOMPARE(Tabs(*form_)->currentIndex(), EmailBox - 1);  // nothing to show
  QCOMPARE(ShownText(Note(*form_)), TForm1::MissingNote);
  QVERIFY(Note(*form_)->toolTip().contains(QStringLiteral("not@there.org")));
  QVERIFY(!Box(*form_, SourceBox)->textCursor().hasSelection());
  // The empty line after the last result asks nothing.
  DoubleClickLine(Box(*form_, EmailBox), 2);
  QCOMPARE(Tabs(*form_)->currentIndex(), EmailBox - 1);
  // A found line takes the note away.
  DoubleClickLine(Box(*form_, EmailBox), 0);
  // No tab change was needed before this click, since the two before it left the Email tab in
  // front.
  QCOMPARE(Box(*form_, SourceBox)->textCursor().selectedText(), QStringLiteral("a@b.org"));
  QCOMPARE(ShownText(Note(*form_)), QString());
}

// What a box shows is what Ctrl+S saves: nobody types into one, while the
// double-click still finds and the save still saves.
void FormResultsTest::boxesTakeNoTyping() {
  ShowResults("first\r\nthe a@b.org line\r\n", EmailBox, "a@b.org\r\n");
  TResultBox* shown = Box(*form_, SourceBox);
  Tabs(*form_)->setCurrentIndex(SourceBox - 1);
  shown->moveCursor(QTextCursor::Start);
  QTest::keyClicks(shown, "typed");
  QTest::keyClick(shown, Qt::Key_Return);
  QCOMPARE(ShownText(shown), QStringLiteral("first\nthe a@b.org line\n"));
  Tabs(*form_)->setCurrentIndex(EmailBox - 1);
  DoubleClickLine(Box(*form_, EmailBox), 0);
  QCOMPARE(shown->textCursor().selectedText(), QStringLiteral("a@b.org"));
  QCOMPARE(shown->textCursor().block().text(), QStringLiteral("the a@b.org line"));
  next_path_ = folder_->filePath(QStringLiteral("source.txt"));
  form_->SaveBox(SourceBox);
  QCOMPARE(FileBytes(next_path_), QByteArray("first\r\nthe a@b.org line\r\n"));
}

// Ctrl+F, wherever the focus is, opens the find bar under the box in front.
void FormResultsTest::ctrlFFindsInTheBoxInFront() {
  ShowResults("<p>one a@b.org</p>\r\n<p>two c@d.org</p>\r\n", EmailBox, "a@b.org\r\nc@d.org\r\n");
  QApplication::setActiveWindow(form_.get());
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  Tabs(*form_)->setCurrentIndex(SourceBox - 1);
  Control(*form_, "Edit1")->setFocus();
  QTest::keyClick(Control(*form_, "Edit1"), Qt::Key_F, Qt::ControlModifier);
  auto* bar = Control<TFindBar>(*form_, "RichEdit7Find");
  QVERIFY(bar && bar->isVisible());
  QVERIFY(Control<TFindBar>(*form_, "RichEdit1Find")->isHidden());
  auto* field = bar->findChild<QLineEdit*>(QStringLiteral("FindText"));
  QCOMPARE(QApplication::focusWidget(), field);
  QTest::keyClicks(field, "c@d");
  QCOMPARE(Box(*form_, SourceBox)->SelectedText(), std::string("c@d"));
  QTest::keyClick(field, Qt::Key_F3);  // F3 goes on, round to the only one
  QCOMPARE(Box(*form_, SourceBox)->SelectedBytes().first, std::size_t{27});
}

void FormResultsTest::findOnALargePage() {
  std::string source;
  // The 12 Cyrillic letters take two bytes each in UTF-8, so every line puts byte offsets 12
  // further ahead of character positions, besides the one for its CR LF.
  const std::string line = "<p>Строка <a href=\"http://www.example.com/p\">ссылка</a></p>\r\n";
  while (source.size() < 20u << 20) source += line;
  source += "<p>last@example.org</p>\r\n";
  form_->SetResultText(EmailBox, "last@example.org\r\n");
  form_->SetSourceText(std::make_shared<const std::string>(source));
  TResultBox* shown = Box(*form_, SourceBox);
  // Until the box holds the whole page there is no place to show.
  QVERIFY(shown->Filling());
  Tabs(*form_)->setCurrentIndex(EmailBox - 1);
  DoubleClickLine(Box(*form_, EmailBox), 0);
  QCOMPARE(Tabs(*form_)->currentIndex(), EmailBox - 1);
  QCOMPARE(ShownText(Note(*form_)), TForm1::SourceFillingNote);
  WaitFilled(shown);
  // The address occurs once: the first double-click finds it without a note, and the second goes
  // round and finds the same place again.
  for (const QString& note : {QString(), TForm1::WrappedNote}) {
    Tabs(*form_)->setCurrentIndex(EmailBox - 1);
    DoubleClickLine(Box(*form_, EmailBox), 0);
    QCOMPARE(shown->textCursor().selectedText(), QStringLiteral("last@example.org"));
    // The final CR LF leaves an empty last block, so the last line with text is blockCount() - 2:
    // two such lines make three blocks, and the second has number 1.
    QCOMPARE(shown->textCursor().blockNumber(), shown->blockCount() - 2);
    QVERIFY(shown->viewport()->rect().contains(shown->cursorRect().center()));
    QCOMPARE(ShownText(Note(*form_)), note);
  }
}

// Supplies main() with a QApplication, which widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(FormResultsTest)
#include "FormResultsTest.moc"
