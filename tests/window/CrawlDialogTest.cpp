// «Обойти сайт…» beside Start and in the address box's menu, against a small
// site on a real HTTP server on 127.0.0.1: the settings and what each does,
// the pages as they finish and why some failed, the distinct e-mails and
// links, a page shown in the main window, a stop, the saved records in the
// form the file name asks for, and a close that cancels.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

// Three pages that link to each other, and one link off the site; pages
// below /dir/, one of them closed by robots.txt, one missing, one that
// redirects off the site, and one that stalls among five more.
std::map<std::string, TPage> Site(const std::string& elsewhere) {
  return {
      {"/", {"<a href=\"/a\">a</a> <a href='b'>b</a> <a href=\"http://elsewhere.invalid/\">x</a>"}},
      {"/a", {"<p>write to a@example.org</p><a href=\"/b\">b</a><a href=\"/\">home</a>"}},
      {"/b", {"<p>b@example.org, a@example.org</p><a href=\"http://b.example/more\">more</a>"}},
      {"/robots.txt", {"User-agent: *\nDisallow: /dir/closed\n", "text/plain"}},
      {"/dir/", {"<a href=\"open\">o</a><a href=\"closed\">c</a><a href=\"/a\">up</a>"
                 "<a href=\"missing\">m</a><a href=\"moved\">r</a>"}},
      {"/dir/open", {"<p>open@example.org</p>"}},
      {"/dir/closed", {"<p>closed@example.org</p>"}},
      {"/dir/moved", {"", "text/html", 302, 0, elsewhere}},
      {"/stalling", {"<a href=\"/stall\">s</a><a href=\"/a\">1</a><a href=\"/b\">2</a>"
                     "<a href=\"/dir/\">3</a><a href=\"/dir/open\">4</a>"}},
      // One word of a megabyte, whose doubled words take hours without a bound.
      {"/word", {"<p>" + std::string(1 << 20, 'a') + "</p>"}},
  };
}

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
  void buttonOpensTheDialogWithItsSettings();
  void crawlShowsPagesAndWhatTheyHold();
  void settingsReachTheCrawl();
  void failedPagesSayWhyInRussian();
  void aRowShowsItsPageInTheWindow();
  void aStoppedCrawlSaysSoAndCountsWhatCame();
  void recordsAreSavedAsTheCommandWritesThem();
  void savingTakesTheFormFromTheName_data();
  void savingTakesTheFormFromTheName();
  void closingCancelsTheCrawl();
  void cancelEndsASearchUnderWay();
  void aStoppedCrawlIsTakenUpAgain();

 private:
  // Picks "Обойти сайт…" in Edit1's context menu, as a person would.
  TCrawlDialog* OpenFromMenu(const std::string& address);
  // Presses «Обойти сайт…» beside Start.
  TCrawlDialog* OpenFromButton(const std::string& address);
  void Crawl(TCrawlDialog& dialog);
  QMap<QString, QStringList> Rows(const TCrawlDialog& dialog) const;

  std::unique_ptr<TLocalServer> elsewhere_;
  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<TForm1> form_;
};

void CrawlDialogTest::init() {
  elsewhere_ = std::make_unique<TLocalServer>();
  server_ = std::make_unique<TLocalServer>(Site(elsewhere_->Url("/")));
  form_ = std::make_unique<TForm1>();
  form_->show();
}

void CrawlDialogTest::cleanup() {
  form_.reset();
  server_.reset();
  elsewhere_.reset();
}

TCrawlDialog* CrawlDialogTest::OpenFromButton(const std::string& address) {
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(address));
  QTest::mouseClick(Control(*form_, "CrawlButton"), Qt::LeftButton);
  return form_->CrawlDialog();
}

// The table's rows by address: the status, e-mails and links cells.
QMap<QString, QStringList> CrawlDialogTest::Rows(const TCrawlDialog& dialog) const {
  auto* table = Control<QTableWidget>(dialog, "PagesTable");
  QMap<QString, QStringList> rows;
  for (int row = 0; row < table->rowCount(); ++row)
    rows[Cell(table, row, 0)] = {Cell(table, row, 1), Cell(table, row, 2), Cell(table, row, 3)};
  return rows;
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

void CrawlDialogTest::buttonOpensTheDialogWithItsSettings() {
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/dir/"));
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  // Its own start address, from the box; the settings at morvane2-grab's
  // defaults for a crawl, each saying what it means.
  QCOMPARE(ShownText(Control(*dialog, "StartBox")), QString::fromStdString(server_->Url("/dir/")));
  const std::pair<const char*, int> numbers[] = {
      {"DepthBox", 2}, {"PagesBox", 100}, {"JobsBox", 8}, {"PerHostBox", 2}, {"DelayBox", 100}};
  for (const auto& [name, value] : numbers) QCOMPARE(Control<QSpinBox>(*dialog, name)->value(), value);
  QVERIFY(Control<QCheckBox>(*dialog, "RobotsBox")->isChecked());
  QVERIFY(!Control<QCheckBox>(*dialog, "BelowPathBox")->isChecked());
  for (const char* name : {"StartBox", "DepthBox", "PagesBox", "JobsBox", "PerHostBox", "DelayBox",
                           "BelowPathBox", "RobotsBox"})
    QVERIFY2(Control(*dialog, name)->toolTip().size() > 20, name);
  auto* table = Control<QTableWidget>(*dialog, "PagesTable");
  for (int column = 0; column < table->columnCount(); ++column)
    QVERIFY(!table->horizontalHeaderItem(column)->toolTip().isEmpty());
  QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("E-mail на странице"));
  QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Ссылок на странице"));

  // What is no address is refused before anything is asked.
  Control<QLineEdit>(*dialog, "StartBox")->setText(QStringLiteral("no address"));
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QVERIFY(!dialog->Running());
  QVERIFY(ShownText(Control(*dialog, "StatusLabel")).startsWith(QStringLiteral("Адрес не принят.")));
}

void CrawlDialogTest::crawlShowsPagesAndWhatTheyHold() {
  TCrawlDialog* dialog = OpenFromMenu(server_->Url("/"));
  QVERIFY(dialog);
  Crawl(*dialog);
  // The three pages of the site, each once; the link off the site is not
  // requested. Records come as pages finish, so their order may vary.
  const QMap<QString, QStringList> rows = Rows(*dialog);
  QCOMPARE(rows.size(), 3);
  const QString base = QString::fromStdString(server_->Url(""));
  QCOMPARE(rows[base + "/"], (QStringList{"200", "0", "1"}));
  QCOMPARE(rows[base + "/a"], (QStringList{"200", "1", "0"}));
  QCOMPARE(rows[base + "/b"], (QStringList{"200", "2", "1"}));
  QCOMPARE(ShownText(Control(*dialog, "StatusLabel")),
           QStringLiteral("Обход окончен: страниц в таблице 3, из них не загружено 0; "
                          "разных e-mail 2, разных ссылок 2"));
  // E-mails over all pages, each once.
  QStringList emails = ShownText(Control(*dialog, "EmailsBox")).split(u'\n');
  emails.sort();
  QCOMPARE(emails, (QStringList{"a@example.org", "b@example.org"}));
  QCOMPARE(Control<QProgressBar>(*dialog, "Progress")->value(),
           Control<QProgressBar>(*dialog, "Progress")->maximum());
  QVERIFY(Control(*dialog, "StartButton")->isEnabled());
}

// Depth, scope, robots.txt and the pause: each as the dialog shows it.
void CrawlDialogTest::settingsReachTheCrawl() {
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/dir/"));
  QVERIFY(dialog);
  const QString base = QString::fromStdString(server_->Url(""));
  Control<QSpinBox>(*dialog, "DelayBox")->setValue(0);
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(0);
  Crawl(*dialog);
  QCOMPARE(Rows(*dialog).keys(), QStringList{base + "/dir/"});

  // Below the path only, and robots.txt obeyed: /a and /dir/closed stay out.
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(1);
  Control<QCheckBox>(*dialog, "BelowPathBox")->setChecked(true);
  Crawl(*dialog);
  QStringList pages = Rows(*dialog).keys();
  QCOMPARE(pages, (QStringList{base + "/dir/", base + "/dir/missing", base + "/dir/moved",
                               base + "/dir/open"}));
  // robots.txt not read: the closed page comes too; the whole site: /a.
  Control<QCheckBox>(*dialog, "RobotsBox")->setChecked(false);
  Control<QCheckBox>(*dialog, "BelowPathBox")->setChecked(false);
  Crawl(*dialog);
  pages = Rows(*dialog).keys();
  QVERIFY(pages.contains(base + "/dir/closed") && pages.contains(base + "/a"));

  // A pause between two requests to the server: three pages take two pauses.
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(1);
  Control<QCheckBox>(*dialog, "BelowPathBox")->setChecked(true);
  Control<QSpinBox>(*dialog, "PagesBox")->setValue(3);
  Control<QSpinBox>(*dialog, "DelayBox")->setValue(400);
  QElapsedTimer timer;
  timer.start();
  Crawl(*dialog);
  QCOMPARE(Rows(*dialog).size(), 3);
  QVERIFY(timer.elapsed() >= 800);
}

// A failed page's row says why in Russian, from its reason's code.
void CrawlDialogTest::failedPagesSayWhyInRussian() {
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/dir/"));
  QVERIFY(dialog);
  Control<QSpinBox>(*dialog, "DelayBox")->setValue(0);
  Control<QCheckBox>(*dialog, "BelowPathBox")->setChecked(true);
  Crawl(*dialog);
  const QString base = QString::fromStdString(server_->Url(""));
  const QMap<QString, QStringList> rows = Rows(*dialog);
  QCOMPARE(rows[base + "/dir/missing"], (QStringList{"HTTP 404 — страница не найдена", "", ""}));
  QCOMPARE(rows[base + "/dir/moved"],
           (QStringList{"Перенаправляет на " + QString::fromStdString(elsewhere_->Url("/")) +
                            ", за пределы обхода",
                        "", ""}));
  QCOMPARE(rows[base + "/dir/open"], (QStringList{"200", "1", "0"}));
  QVERIFY(ShownText(Control(*dialog, "StatusLabel")).contains(QStringLiteral("не загружено 2")));
}

// A double-click on a row: the page's results in the main window, as if a
// Start request had brought them.
void CrawlDialogTest::aRowShowsItsPageInTheWindow() {
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/"));
  QVERIFY(dialog);
  Crawl(*dialog);
  auto* table = Control<QTableWidget>(*dialog, "PagesTable");
  const QString page = QString::fromStdString(server_->Url("/a"));
  int row = 0;
  while (Cell(table, row, 0) != page) ++row;
  table->scrollToItem(table->item(row, 0));
  const QRect cell = table->visualItemRect(table->item(row, 0));
  // A person's double-click begins with a click, which QTest's leaves out.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(ShownText(Control(*form_, "Edit1")), page);
  QCOMPARE(ShownText(Control(*form_, "RichEdit1")), QStringLiteral("a@example.org\n"));
  QCOMPARE(ShownText(Control(*form_, "RichEdit7")),
           QStringLiteral("<p>write to a@example.org</p><a href=\"/b\">b</a><a href=\"/\">home</a>"));
  QVERIFY2(ShownText(Control(*form_, "StatusLine")).startsWith(QStringLiteral("HTTP 200 — OK · UTF-8")),
           qPrintable(ShownText(Control(*form_, "StatusLine"))));
  QCOMPARE(form_->Record().LastRequest().address, page.toStdString());

  // An own pattern that code page 1251 cannot hold reads there as Start's does.
  dialog->close();
  Control<QLineEdit>(*form_, "Edit7")->setText(QStringLiteral("(世)"));
  dialog = OpenFromButton(server_->Url("/"));
  QVERIFY(dialog);
  Crawl(*dialog);
  table = Control<QTableWidget>(*dialog, "PagesTable");
  row = 0;
  while (Cell(table, row, 0) != page) ++row;
  const QRect again = table->visualItemRect(table->item(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, again.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, again.center());
  const QString ours =
      QStringLiteral("Символ «世» (U+4E16) не записать в кодовой странице 1251, в которой пишутся выражения");
  QCOMPARE(ShownText(Control(*form_, "RichEdit6")), ours);
  QCOMPARE(Control(*form_, "Edit7")->toolTip(), ours);
  QVERIFY(form_->Record().AsShown().own_error->starts_with("The character"));
}

// Stop: what came and what failed stay, the addresses never asked for do not
// show, and the dialog says the crawl was stopped, not finished.
void CrawlDialogTest::aStoppedCrawlSaysSoAndCountsWhatCame() {
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/stalling"));
  QVERIFY(dialog);
  Control<QSpinBox>(*dialog, "JobsBox")->setValue(1);
  Control<QSpinBox>(*dialog, "PerHostBox")->setValue(1);
  Control<QSpinBox>(*dialog, "DelayBox")->setValue(0);
  QSignalSpy finished(dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::Stalling, CrawlBoundMs);
  QTest::mouseClick(Control(*dialog, "CancelButton"), Qt::LeftButton);
  QVERIFY(finished.wait(CrawlBoundMs));
  const QString base = QString::fromStdString(server_->Url(""));
  const QMap<QString, QStringList> rows = Rows(*dialog);
  QCOMPARE(rows.keys(), (QStringList{base + "/stall", base + "/stalling"}));
  QCOMPARE(rows[base + "/stall"].front(), QStringLiteral("Загрузка отменена"));
  QCOMPARE(ShownText(Control(*dialog, "StatusLabel")),
           QStringLiteral("Обход остановлен: страниц в таблице 2, из них не загружено 1; "
                          "разных e-mail 0, разных ссылок 0"));
  QVERIFY(Control<QProgressBar>(*dialog, "Progress")->value() <
          Control<QProgressBar>(*dialog, "Progress")->maximum());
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
  dialog->SetPathChooser([&](QWidget*, const QString&, QString* filter) {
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

void CrawlDialogTest::savingTakesTheFormFromTheName_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("written");  // the file's name
  QTest::addColumn<bool>("csv");
  const QString jsonl = TCrawlDialog::JsonLinesFilter;
  const QString csv = TCrawlDialog::CsvFilter;
  QTest::newRow("typed .csv, JSON Lines chosen") << "x.csv" << jsonl << "x.csv" << true;
  QTest::newRow("typed .jsonl, CSV chosen") << "x.jsonl" << csv << "x.jsonl" << false;
  QTest::newRow("typed .CSV") << "x.CSV" << jsonl << "x.CSV" << true;
  QTest::newRow("no extension, CSV chosen") << "x" << csv << "x.csv" << true;
  QTest::newRow("no extension, JSON Lines chosen") << "x" << jsonl << "x.jsonl" << false;
  QTest::newRow("another extension: the filter's form") << "x.txt" << csv << "x.txt" << true;
}

void CrawlDialogTest::savingTakesTheFormFromTheName() {
  QFETCH(QString, typed);
  QFETCH(QString, filter);
  QFETCH(QString, written);
  QFETCH(bool, csv);
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/"));
  QVERIFY(dialog);
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(0);
  Crawl(*dialog);
  QTemporaryDir folder;
  QString suggested;
  dialog->SetPathChooser([&](QWidget*, const QString& offered, QString* chosen_filter) {
    suggested = offered;
    *chosen_filter = filter;
    return folder.filePath(typed);
  });
  QTest::mouseClick(Control(*dialog, "SaveButton"), Qt::LeftButton);
  // The name offered: the host and today's date.
  QCOMPARE(QFileInfo(suggested).fileName(),
           QStringLiteral("127.0.0.1-%1.jsonl").arg(QDate::currentDate().toString(Qt::ISODate)));
  QFile file(folder.filePath(written));
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
  QCOMPARE(file.readAll().startsWith("address,kind,value\r\n"), csv);
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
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

// Where the window keeps its crawls, a stopped one is offered again in a
// dialog opened later, with its settings and its pages so far; taken up, it
// asks for no page it wrote, and once finished it is offered no more.
void CrawlDialogTest::aStoppedCrawlIsTakenUpAgain() {
  QTemporaryDir data;
  form_->SetDataFolder(data.path());
  TCrawlDialog* dialog = OpenFromButton(server_->Url("/stalling"));
  QVERIFY(dialog);
  QVERIFY(!Control(*dialog, "ContinueButton")->isEnabled());
  Control<QSpinBox>(*dialog, "DepthBox")->setValue(1);
  Control<QSpinBox>(*dialog, "JobsBox")->setValue(1);
  Control<QSpinBox>(*dialog, "PerHostBox")->setValue(1);
  Control<QSpinBox>(*dialog, "DelayBox")->setValue(0);
  QSignalSpy stopped(dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*dialog, "StartButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::Stalling, CrawlBoundMs);
  QTest::mouseClick(Control(*dialog, "CancelButton"), Qt::LeftButton);
  QVERIFY(stopped.wait(CrawlBoundMs));
  const QString base = QString::fromStdString(server_->Url(""));
  // The page the stop cut short is left for the crawl taken up again.
  QCOMPARE(Rows(*dialog).keys(), QStringList{base + "/stalling"});
  QVERIFY(Control(*dialog, "ContinueButton")->isEnabled());
  dialog->close();
  server_->ReleaseStall();

  dialog = OpenFromButton(server_->Url("/"));
  QVERIFY(dialog);
  QVERIFY(Control(*dialog, "ContinueButton")->isEnabled());
  QVERIFY(Control(*dialog, "ContinueButton")->toolTip().contains(base + "/stalling"));
  QSignalSpy finished(dialog, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*dialog, "ContinueButton"), Qt::LeftButton);
  QCOMPARE(Control<QLineEdit>(*dialog, "StartBox")->text(), base + "/stalling");
  QCOMPARE(Control<QSpinBox>(*dialog, "DepthBox")->value(), 1);
  QVERIFY(finished.wait(CrawlBoundMs));
  const QMap<QString, QStringList> rows = Rows(*dialog);
  QCOMPARE(rows.keys(), (QStringList{base + "/a", base + "/b", base + "/dir/", base + "/dir/open",
                                     base + "/stall", base + "/stalling"}));
  QCOMPARE(dialog->Records().size(), std::size_t{6});  // each page once
  QCOMPARE(dialog->Records().front().address, (base + "/stalling").toStdString());
  QCOMPARE(rows[base + "/stall"].front(), QStringLiteral("200"));
  QVERIFY(!Control(*dialog, "ContinueButton")->isEnabled());
}

QTEST_MAIN(CrawlDialogTest)
#include "CrawlDialogTest.moc"
