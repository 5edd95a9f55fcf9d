// «Выполнять скрипты страницы» in the window: greyed with a reason where no
// browser can be found, kept in the settings, and used by Start and by the
// crawl dialog against a real server whose page writes itself.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include "FormProbe.h"
#include "LocalServer.h"
#include "app/render/BrowserProgram.h"
#include "ui/CrawlDialog.h"
#include "ui/Form1.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Serves one page whose script joins "shown" and "example.org" into an e-mail address, so finding
// that address proves that the script ran. The server and an empty settings folder are made anew
// for each test, and Start sends the page's address through Edit1 and SpeedButton1. Tests that
// need a browser skip themselves when FindBrowser finds none, while the greyed box is reached by
// hiding the PATH.
constexpr int RequestBoundMs = 60000;

// The page's e-mail address exists only once its script has run.
const std::string ScriptPage =
    "<!doctype html><html><body><script>"
    "document.body.insertAdjacentHTML('beforeend', ['shown', 'example.org'].join('@'));"
    "</script></body></html>";

}  // namespace

class FormRenderTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void greyedWithoutABrowser();
  void choiceIsKept();
  void startRendersWhenChosen();
  void crawlDialogRenders();

 private:
  void Start(TForm1& form);
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<TLocalServer> server_;
};

void FormRenderTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  server_ = std::make_unique<TLocalServer>(std::map<std::string, TPage>{{"/page", {ScriptPage}}});
}

// The windows are locals of the tests, so they are already destroyed when the server and the
// settings folder go.
void FormRenderTest::cleanup() {
  server_.reset();
  folder_.reset();
}

void FormRenderTest::Start(TForm1& form) {
  Control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(server_->Url("/page")));
  // Made before the click, so that the signal cannot slip by between the click and the wait.
  QSignalSpy finished(&form, &TForm1::RequestFinished);
  QTest::mouseClick(Control(form, "SpeedButton1"), Qt::LeftButton);
  QVERIFY(finished.wait(RequestBoundMs));
}

void FormRenderTest::greyedWithoutABrowser() {
  const QByteArray path = qgetenv("PATH");
  // The PATH is hidden only while the window is constructed, which is when the browser is looked
  // for. It is put back before the first check, because a failing QVERIFY returns at once and
  // would leave the later tests without a PATH.
  qputenv("PATH", "/nonexistent");
  TForm1 form;
  qputenv("PATH", path);
  auto* box = Control<QCheckBox>(form, "RenderBox");
  QVERIFY(box);
  QCOMPARE(box->text(), QStringLiteral("Выполнять скрипты страницы"));
  QVERIFY(!box->isEnabled());
  QVERIFY(!box->isChecked());
  QVERIFY(box->toolTip().contains(QStringLiteral("установите пакет chromium")));
}

void FormRenderTest::choiceIsKept() {
  if (!FindBrowser()) QSKIP("no Chromium on the PATH");
  const QString file = folder_->filePath("morvane2.conf");
  {
    TForm1 form(file);
    auto* box = Control<QCheckBox>(form, "RenderBox");
    QVERIFY(box->isEnabled() && !box->isChecked());
    box->setChecked(true);
  }
  // The first window is gone by now, so the tick can only have come through the settings file.
  TForm1 again(file);
  QVERIFY(Control<QCheckBox>(again, "RenderBox")->isChecked());
}

void FormRenderTest::startRendersWhenChosen() {
  if (!FindBrowser()) QSKIP("no Chromium on the PATH");
  TForm1 form(folder_->filePath("morvane2.conf"));
  form.show();
  const QString rendered = QStringLiteral("скрипты выполнены");
  // RenderBox is still off, so the page is searched as it was sent. The two halves of the address
  // stand apart in the script, hence the empty RichEdit1; the same page gives the address once the
  // box is ticked.
  Start(form);
  QCOMPARE(ShownText(Control(form, "RichEdit1")), QString());
  // The line is elided in the middle when narrow; its tooltip then holds it whole.
  const auto status = [&form] {
    const QWidget* line = Control(form, "StatusLine");
    return ShownText(line) + line->toolTip();
  };
  // Checked before the box is ticked, so that finding these words later can be put down to
  // rendering.
  QVERIFY(!status().contains(rendered));
  Control<QCheckBox>(form, "RenderBox")->setChecked(true);
  Start(form);
  QCOMPARE(ShownText(Control(form, "RichEdit1")), QStringLiteral("shown@example.org\n"));
  QVERIFY2(status().contains(rendered), qPrintable(status()));
  const auto* tabs = Control<QTabWidget>(form, "PageControl1");
  QVERIFY(tabs->tabToolTip(tabs->count() - 1).contains(QStringLiteral("скрипты")));
}

void FormRenderTest::crawlDialogRenders() {
  if (!FindBrowser()) QSKIP("no Chromium on the PATH");
  TForm1 form(folder_->filePath("morvane2.conf"));
  form.show();
  Control<QCheckBox>(form, "RenderBox")->setChecked(true);
  auto* edit = Control<QLineEdit>(form, "Edit1");
  edit->setText(QString::fromStdString(server_->Url("/page")));
  // The timer is set before the menu is asked for, because the menu runs an event loop of its own
  // and the lines after the emit wait for it to close. The lambda fires inside that loop.
  QTimer::singleShot(0, this, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions())
      if (action->text() == QStringLiteral("Обойти сайт…")) {
        // The menu is closed whether or not the action is found; left open, it would hold the test
        // in its loop.
        menu->close();
        action->trigger();
        return;
      }
    menu->close();
  });
  // Emitting the signal asks for the context menu without a simulated right click. When it
  // returns, the chosen action has run and the dialog can be fetched.
  emit edit->customContextMenuRequested(QPoint(5, 5));
  TCrawlDialog* dialog = form.CrawlDialog();
  QVERIFY(dialog);
  QSignalSpy finished(dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QVERIFY(finished.wait(RequestBoundMs));
  // The page has no links, so the crawl ends with the start page as its single record.
  QCOMPARE(dialog->Records().size(), std::size_t{1});
  QVERIFY(dialog->Records().front().rendered);
  QCOMPARE(dialog->Records().front().email, std::vector<std::string>{"shown@example.org"});
}

QTEST_MAIN(FormRenderTest)
#include "FormRenderTest.moc"
