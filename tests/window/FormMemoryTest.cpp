// What the window keeps from one run to the next, in a settings file of the
// test's own: the addresses that brought a page, which Edit1 completes from,
// and the window's size.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "FormProbe.h"
#include "LocalServer.h"
#include "ui/CrawlDialog.h"
#include "ui/Form1.h"
#include "ui/RecentAddresses.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Runs TForm1 windows over one settings file and checks what a later window finds there. A fresh
// temporary folder is made for each run of a test, OpenForm builds a window on the file in it, and
// Request takes one address through Edit1 to the RequestFinished signal. Tests that need a restart
// let the first window go out of scope before they open the next. The list rules are tested
// without a window, on TRecentAddresses alone.
constexpr int RequestBoundMs = 60000;

// stem with the numbers from `from` to `to`, counting up or down.
QStringList Numbered(const QString& stem, int from, int to) {
  QStringList list;
  // Both ends are in the list, since the loop stops one step past the end: 51 down to 2 has step
  // -1, stops at 1 and gives fifty entries. Equal ends give one entry.
  const int step = from <= to ? 1 : -1;
  for (int i = from; i != to + step; i += step) list << stem.arg(i);
  return list;
}

// The completions Edit1 offers for what is typed in it.
QStringList Completions(QLineEdit* edit) {
  QCompleter* completer = edit->completer();
  QStringList shown;
  // setCurrentRow returns false for a row past the last match, which ends the loop, so no match at
  // all gives an empty list.
  for (int row = 0; completer->setCurrentRow(row); ++row) shown << completer->currentCompletion();
  return shown;
}

}  // namespace

class FormMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around each test function, and around each data row of a tabled
  // one, so no row sees what another kept.
  void init();
  void cleanup();

  void recentAddresses_data();
  void recentAddresses();
  void addressesThatBroughtAPageComplete();
  void firstClickWhileTheListIsOpen_data();
  void firstClickWhileTheListIsOpen();
  void sizeComesBack_data();
  void sizeComesBack();
  void damagedSizeIsBounded();

 private:
  // Two calls within one test give two windows on the same path, which stand for two runs of the
  // program. folder_ must be set by then, which init sees to.
  std::unique_ptr<TForm1> OpenForm() { return std::make_unique<TForm1>(SettingsFile()); }
  QString SettingsFile() const { return folder_->filePath(QStringLiteral("morvane2.conf")); }
  void Request(TForm1& form, const std::string& address);

  std::unique_ptr<QTemporaryDir> folder_;
};

void FormMemoryTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
}

void FormMemoryTest::cleanup() { folder_.reset(); }

void FormMemoryTest::Request(TForm1& form, const std::string& address) {
  Control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(address));
  // The spy is made before the click so that no signal is missed. wait counts only signals that
  // arrive while it runs, so this relies on RequestFinished coming from the event loop and not
  // from inside SpeedButton1Click.
  QSignalSpy finished(&form, &TForm1::RequestFinished);
  form.SpeedButton1Click();
  QVERIFY(finished.wait(RequestBoundMs));
}

void FormMemoryTest::recentAddresses_data() {
  QTest::addColumn<QStringList>("kept");
  QTest::addColumn<QStringList>("added");
  QTest::addColumn<QStringList>("list");
  const QStringList none;
  QTest::newRow("newest first") << none << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"};
  QTest::newRow("again goes to the front")
      << none << QStringList{"a", "b", "a"} << QStringList{"a", "b"};
  QTest::newRow("spaces around go") << none << QStringList{" a ", "a"} << QStringList{"a"};
  QTest::newRow("empty is no address") << none << QStringList{"a", "  ", ""} << QStringList{"a"};
  QTest::newRow("the oldest goes past fifty")
      << none << Numbered("http://%1.org/", 1, 51) << Numbered("http://%1.org/", 51, 2);
  // Nothing is added here, so the trimming and the loss of the empty entry and of the second "a"
  // must come from taking over the kept list.
  QTest::newRow("kept list tidied")
      << QStringList{"a", " b", "a", "", "c"} << none << QStringList{"a", "b", "c"};
  // The new entry counts towards the fifty: "x" and 1 to 49 remain, and 50 to 60 are dropped.
  QTest::newRow("kept beyond fifty")
      << Numbered("%1", 1, 60) << QStringList{"x"} << QStringList{"x"} + Numbered("%1", 1, 49);
}

void FormMemoryTest::recentAddresses() {
  QFETCH(QStringList, kept);
  QFETCH(QStringList, added);
  QFETCH(QStringList, list);
  TRecentAddresses recent(kept);  // as kept: newest first
  for (const QString& address : added) recent.Add(address);
  QCOMPARE(recent.List(), list);
}

void FormMemoryTest::addressesThatBroughtAPageComplete() {
  TLocalServer server(std::map<std::string, TPage>{
      {"/page", {"<p>a@b.org</p>"}},
      {"/other", {"<p>c@d.org</p>"}},
      {"/gone", {"<p>gone</p>", "text/html", 404}},
  });
  {
    const auto form = OpenForm();
    form->show();
    Request(*form, server.Url("/page"));
    Request(*form, server.Url("/other"));
    // Asking for /page again puts it ahead of /other, which is the order compared below.
    Request(*form, server.Url("/page"));
    // None of these brought the page the address names.
    Request(*form, server.Url("/gone"));
    Request(*form, DeadServerUrl());
    Request(*form, "http://");
    auto* edit = Control<QLineEdit>(*form, "Edit1");
    edit->clear();
    // Key presses make the completer open its popup, which setText would not do. The capitals
    // check that case is ignored in matching.
    QTest::keyClicks(edit, "HTTP://127");
    QCOMPARE(Completions(edit), (QStringList{QString::fromStdString(server.Url("/page")),
                                             QString::fromStdString(server.Url("/other"))}));
    QVERIFY(edit->completer()->popup()->isVisible());
  }
  // The next window completes from them too, and the file holds nothing else.
  const auto form = OpenForm();
  auto* edit = Control<QLineEdit>(*form, "Edit1");
  // This window is never shown, so the prefix is set directly. It ends in /o, which leaves /other
  // and rules out /page.
  edit->completer()->setCompletionPrefix(QString::fromStdString(server.Url("/o")));
  QCOMPARE(Completions(edit), QStringList{QString::fromStdString(server.Url("/other"))});
  QCOMPARE(QSettings(SettingsFile(), QSettings::IniFormat).value("addresses").toStringList().size(),
           2);
}

void FormMemoryTest::firstClickWhileTheListIsOpen_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("Start") << "SpeedButton1";
  QTest::newRow("a tab") << "tab";
  QTest::newRow("the crawl button") << "CrawlButton";
  QTest::newRow("the own pattern box") << "Edit7";
}

// The address box's list is open, as when an earlier address begins with
// what is typed: the first click elsewhere does what it is aimed at, and
// closes the list too. Clicks go through the window system, as a person's
// do, since that is where a popup takes them.
void FormMemoryTest::firstClickWhileTheListIsOpen() {
  QFETCH(QString, target);
  TLocalServer server(std::map<std::string, TPage>{{"/page", {"<p>a@b.org</p>"}}});
  const auto form = OpenForm();
  form->show();
  // The click below is sent to the native window, which has to be on screen before it can take
  // one.
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  Request(*form, server.Url("/page"));
  auto* edit = Control<QLineEdit>(*form, "Edit1");
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, "http://127");
  QAbstractItemView* list = edit->completer()->popup();
  QTRY_VERIFY(list->isVisible());
  QCOMPARE(list->font(), form->font());  // the window's font, not the system's

  auto* tabs = Control<QTabWidget>(*form, "PageControl1");
  // "tab" is not an object name but stands for the tab bar; the other targets are looked up by
  // name.
  QWidget* aimed = target == "tab" ? tabs->tabBar() : Control(*form, target);
  const QPoint at = target == "tab" ? tabs->tabBar()->tabRect(3).center() : aimed->rect().center();
  QSignalSpy finished(form.get(), &TForm1::RequestFinished);
  // The point is mapped into the window's coordinates because the event goes to the QWindow, not
  // to the aimed widget.
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, aimed->mapTo(form.get(), at));
  QVERIFY(!list->isVisible());
  if (target == "SpeedButton1") {
    QVERIFY(form->RequestRunning() || finished.count() == 1);
    // The request may already have ended, and wait would then time out looking for a second
    // signal, so the count is tested first.
    QVERIFY(finished.count() == 1 || finished.wait(RequestBoundMs));
  } else if (target == "tab") {
    QCOMPARE(tabs->currentIndex(), 3);
  } else if (target == "CrawlButton") {
    QVERIFY(form->CrawlDialog());
  } else {
    QCOMPARE(QApplication::focusWidget(), aimed);
  }
}

void FormMemoryTest::sizeComesBack_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("maximised");
  // Differs from the size set only in the last row, where a height of 433 comes back as 449 and
  // the width stays. A maximised window is expected to bring back the size it had before, not the
  // screen's.
  QTest::addColumn<QSize>("comesBack");
  QTest::newRow("larger") << QSize(1000, 600) << false << QSize(1000, 600);
  QTest::newRow("maximised") << QSize(1000, 600) << true << QSize(1000, 600);
  QTest::newRow("the design size") << QSize(877, 449) << false << QSize(877, 449);
  // kept before the status line had its row
  QTest::newRow("smaller than drawn now") << QSize(877, 433) << false << QSize(877, 449);
}

void FormMemoryTest::sizeComesBack() {
  QFETCH(QSize, size);
  QFETCH(bool, maximised);
  QFETCH(QSize, comesBack);
  {
    const auto first = OpenForm();
    QCOMPARE(first->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));  // nothing kept yet
    first->show();
    first->resize(size);
    if (maximised) first->showMaximized();
    QVERIFY(first->close());
  }
  const auto again = OpenForm();
  QCOMPARE(again->isMaximized(), maximised);
  // Back to normal before the comparison, since a maximised window reports the size of the area it
  // fills.
  if (maximised) again->showNormal();
  QCOMPARE(again->size(), comesBack);
}

void FormMemoryTest::damagedSizeIsBounded() {
  {
    // The inner scope destroys this object before the window opens, so the value has been written
    // to the file by then.
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue("window/size", QSize(100000, 5));
  }
  const auto form = OpenForm();
  // Width and height are bounded separately: 100000 is cut to 8192, and 5 is raised to
  // ClientHeight.
  QCOMPARE(form->size(), QSize(8192, TForm1::ClientHeight));
}

QTEST_MAIN(FormMemoryTest)
#include "FormMemoryTest.moc"
