// "Обойти сайт…" from the address box's menu, against a small site on a
// real HTTP server on 127.0.0.1: the pages as they finish, the distinct
// e-mails and links, the saved records, and a close that cancels.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "FormProbe.h"
#include "LocalServer.h"
#include "ui/CrawlDialog.h"
#include "ui/Form1.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Long enough for any crawl of these tests; only a broken test waits it.
constexpr int CrawlBoundMs = 60000;

// Three pages that link to each other, and one link off the site.
const std::map<std::string, TPage> Site = {
    {"/", {"<a href=\"/a\">a</a> <a href='b'>b</a> <a href=\"http://elsewhere.invalid/\">x</a>"}},
    {"/a", {"<p>write to a@example.org</p><a href=\"/b\">b</a><a href=\"/\">home</a>"}},
    {"/b", {"<p>b@example.org, a@example.org</p><a href=\"http://b.example/more\">more</a>"}},
    // One word of a megabyte, whose doubled words take hours without a bound.
    {"/word", {"<p>" + std::string(1 << 20, 'a') + "</p>"}},
};

QString Cell(const QTableWidget* table, int row, int column) {
  return table->item(row, column)->text();
}

}  // namespace

class CrawlDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void addressMenuOpensTheDialog();
  void crawlShowsPagesAndWhatTheyHold();
  void recordsAreSavedAsTheCommandWritesThem();
  void closingCancelsTheCrawl();
  void cancelEndsASearchUnderWay();

 private:
  // Picks "Обойти сайт…" in Edit1's context menu, as a person would.
  TCrawlDialog* OpenFromMenu(const std::string& address);
  void Crawl(TCrawlDialog& dialog);

  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<TForm1> form_;
};

void CrawlDialogTest::init() {
  server_ = std::make_unique<TLocalServer>(Site);
  form_ = std::make_unique<TForm1>();
  form_->show();
}

void CrawlDialogTest::cleanup() {
  form_.reset();
  server_.reset();
}

TCrawlDialog* CrawlDialogTest::OpenFromMenu(const std::string& address) {
  auto* edit = Control<QLineEdit>(*form_, "Edit1");
  edit->setText(QString::fromStdString(address));
  bool picked = false;
  QTimer::singleShot(0, this, [&picked] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
      if (action->text() != QStringLiteral("Обойти сайт…")) continue;
      picked = true;
      menu->close();
      action->trigger();
      return;
    }
    menu->close();
  });
  emit edit->customContextMenuRequested(QPoint(5, 5));
  return picked ? form_->CrawlDialog() : nullptr;
}

void CrawlDialogTest::Crawl(TCrawlDialog& dialog) {
  QSignalSpy finished(&dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(dialog, "StartButton"), Qt::LeftButton);
  QVERIFY(dialog.Running());
  QVERIFY(finished.wait(CrawlBoundMs));
}

void CrawlDialogTest::addressMenuOpensTheDialog() {
  const QRect place = Control(*form_, "Edit1")->geometry();
  TCrawlDialog* dialog = OpenFromMenu(server_->Url("/"));
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(Control<QSpinBox>(*dialog, "DepthBox")->value(), 2);
  QCOMPARE(Control<QSpinBox>(*dialog, "PagesBox")->value(), 100);
  QCOMPARE(Control<QSpinBox>(*dialog, "JobsBox")->value(), 8);
  // The window's own controls stay as they were.
  QCOMPARE(Control(*form_, "Edit1")->geometry(), place);
}

void CrawlDialogTest::crawlShowsPagesAndWhatTheyHold() {
  TCrawlDialog* dialog = OpenFromMenu(server_->Url("/"));
  QVERIFY(dialog);
  Crawl(*dialog);
  // The three pages of the site, each once; the link off the site is not
  // requested. Records come as pages finish, so their order may vary.
  auto* table = Control<QTableWidget>(*dialog, "PagesTable");
  QCOMPARE(table->rowCount(), 3);
  QMap<QString, QStringList> rows;
  for (int row = 0; row < table->rowCount(); ++row)
    rows[Cell(table, row, 0)] = {Cell(table, row, 1), Cell(table, row, 2), Cell(table, row, 3)};
  const QString base = QString::fromStdString(server_->Url(""));
  QCOMPARE(rows[base + "/"], (QStringList{"200", "0", "3"}));
  QCOMPARE(rows[base + "/a"], (QStringList{"200", "1", "2"}));
  QCOMPARE(rows[base + "/b"], (QStringList{"200", "2", "1"}));
  // E-mails over all pages, each once.
  QStringList emails = ShownText(Control(*dialog, "EmailsBox")).split(u'\n');
  emails.sort();
  QCOMPARE(emails, (QStringList{"a@example.org", "b@example.org"}));
  QCOMPARE(Control<QProgressBar>(*dialog, "Progress")->value(),
           Control<QProgressBar>(*dialog, "Progress")->maximum());
  QVERIFY(Control(*dialog, "StartButton")->isEnabled());
}

void CrawlDialogTest::recordsAreSavedAsTheCommandWritesThem() {
  TCrawlDialog* dialog = OpenFromMenu(server_->Url("/"));
  QVERIFY(dialog);
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(0);  // the start alone
  Crawl(*dialog);
  QTemporaryDir folder;
  const QString csv = folder.filePath("crawl.csv");
  const QString jsonl = folder.filePath("crawl.jsonl");
  QString chosen;
  QString chosen_filter;
  dialog->SetPathChooser([&](QWidget*, QString* filter) {
    *filter = chosen_filter;
    return chosen;
  });
  for (const auto& [path, filter] :
       {std::pair{csv, TCrawlDialog::CsvFilter}, std::pair{jsonl, TCrawlDialog::JsonLinesFilter}}) {
    chosen = path;
    chosen_filter = filter;
    QTest::mouseClick(Control(*dialog, "SaveButton"), Qt::LeftButton);
  }
  QFile saved_csv(csv);
  QVERIFY(saved_csv.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromStdString(saved_csv.readAll().toStdString()).section(u'\n', 0, 0),
           QStringLiteral("address,kind,value\r"));
  QFile saved_jsonl(jsonl);
  QVERIFY(saved_jsonl.open(QIODevice::ReadOnly));
  const QByteArray line = saved_jsonl.readAll();
  QCOMPARE(line, QByteArray::fromStdString(JsonLine(dialog->Records().front())));
  QVERIFY(line.contains("\"final_address\":"));

  // A folder that is not there: the dialog names the file and the cause.
  chosen = folder.filePath("no/such/folder/crawl.csv");
  QTest::mouseClick(Control(*dialog, "SaveButton"), Qt::LeftButton);
  QCOMPARE(ShownText(Control(*dialog, "StatusLabel")),
           QStringLiteral("Не удалось записать %1: нет такой папки").arg(chosen));
}

void CrawlDialogTest::closingCancelsTheCrawl() {
  QPointer<TCrawlDialog> dialog = OpenFromMenu(server_->Url(TLocalServer::StallPath));
  QVERIFY(dialog);
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::Stalling, CrawlBoundMs);
  QVERIFY(dialog->close());
  // The dialog goes, and the server sees its client go, never a release.
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), CrawlBoundMs);
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::ClientGone, CrawlBoundMs);
}

void CrawlDialogTest::cancelEndsASearchUnderWay() {
  form_->SetOwnStepLimit(0);
  Control<QLineEdit>(*form_, "Edit7")->setText(QStringLiteral("(\\w+)\\s+\\1"));
  TCrawlDialog* dialog = OpenFromMenu(server_->Url("/word"));
  QVERIFY(dialog);
  QSignalSpy finished(dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QTest::qWait(500);  // the page came, and its search is under way
  QTest::mouseClick(Control(*dialog, "CancelButton"), Qt::LeftButton);
  QVERIFY(finished.wait(CrawlBoundMs));
  QCOMPARE(dialog->Records().size(), std::size_t{1});
  QCOMPARE(dialog->Records().front().reason_code, TReasonCode::Cancelled);
}

QTEST_MAIN(CrawlDialogTest)
#include "CrawlDialogTest.moc"
