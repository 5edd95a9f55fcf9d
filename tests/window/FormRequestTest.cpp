// The Start request in the window, against a real HTTP server on 127.0.0.1:
// the seven boxes in their order, the failure rows with their marks, and a
// window that stays live, keeps Start disabled and closes at once while a
// download stalls.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

#include <memory>

#include "FormProbe.h"
#include "LocalServer.h"
#include "app/fetch/RussianText.h"
#include "app/page/StartRequest.h"
#include "app/page/StatusLine.h"
#include "ui/ErrorMark.h"
#include "ui/QtText.h"
#include "ui/Form1.h"
#include "ui/ResultBox.h"
#include "ui/WholeSpinBox.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Long enough for any download of these tests; only a broken test waits it.
constexpr int RequestBoundMs = 60000;
// A 20 MiB page runs six extractions; a sanitizer build takes minutes.
constexpr int LargeRequestBoundMs = 900000;

// The test page, with CR LF line ends as a server may well send them.
const std::string TestPage =
    "<html><head>\r\n"
    "<meta name=\"description\" content=\"Страница для проверки\">\r\n"
    "<meta name=\"keywords\" content=\"почта, ссылки\">\r\n"
    "<script type=\"text/javascript\">var a = 1;</script>\r\n"
    "</head><body>\r\n"
    "<p>Пишите: info@example.com или sales@example.net</p>\r\n"
    "<a href=\"http://www.example.com/about\">о нас</a>\r\n"
    "<a href=http://example.org/x/y.html>x</a>\r\n"
    "<p>Цена: 250 руб.</p>\r\n"
    "</body></html>\r\n";

// What each box shows for TestPage (a box shows every line end as LF).
const QStringList TestPageBoxes = {
    "info@example.com\nsales@example.net\n",
    "http://www.example.com/about\nhttp://example.org/x/y.html\n",
    "<script type=\"text/javascript\">var a = 1;</script>\n",
    "Страница для проверки\n",
    "почта, ссылки\n",
    "250\n",
    QString::fromStdString(TestPage).replace("\r\n", "\n"),
};

QString BoxText(const TForm1& form, int box) {
  return ShownText(Control(form, QStringLiteral("RichEdit%1").arg(box)));
}

bool Marked(const QWidget* edit) {
  return edit->palette().color(QPalette::Base) == TErrorMark::MarkColor;
}

}  // namespace

class FormRequestTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void fullRequestFillsBoxesInOrder();
  void enterInAddressStarts();
  void enterInOwnPatternOrGroupStarts_data();
  void enterInOwnPatternOrGroupStarts();
  void failureRows_data();
  void failureRows();
  void marksLastUntilTheNextRequest();
  void liveWhileTheServerStalls();
  void startBecomesStopThroughout();
  void statusAndPartsAreMarked();
  void inputsAreTakenWhenStartIsPressed();
  void closingCancelsTheDownload();
  void ownLimitFailsAsTheOwnPattern();
  void stopAndClosingEndASearchUnderWay();
  void destroyingCancelsTheDownload();
  void largePageKeepsTheWindowLive();
  void charsetChoiceSearchesThePageAgain();

 private:
  // Types the address and own pattern, presses Start, waits for the end.
  void RunRequest(const std::string& address, const QString& own = {},
                  const QString& group = QStringLiteral("1"), int bound_ms = RequestBoundMs);
  // Presses Start and waits until the stalling page has sent its first part.
  void StartStalled();
  // Every box gets a text of its own, to see which ones a request changes.
  void FillBoxesWithMarkers();

  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<TForm1> form_;
};

void FormRequestTest::init() {
  server_ = std::make_unique<TLocalServer>(std::map<std::string, TPage>{
      {"/page", {TestPage}},
      {"/other", {"<p>nothing to find here</p>"}},
      // "Мы были" in windows-1251 under a wrong label
      {"/koi8-label", {"<p id=\"t\">\xCC\xFB \xE1\xFB\xEB\xE8</p>", "text/html; charset=koi8-r"}},
      {"/gone", {"<p>gone: ask gone@example.org</p>", "text/html", 410}},
      {"/cut", {"<p>cut@example.org</p>", "text/html", 200, 1000}},
      {"/word", {"<p>" + std::string(1 << 20, 'a') + "</p>"}},
  });
  form_ = std::make_unique<TForm1>();
  form_->show();
}

void FormRequestTest::cleanup() {
  form_.reset();
  server_.reset();
  QVERIFY(!QApplication::overrideCursor());  // the busy cursor never stays
}

void FormRequestTest::RunRequest(const std::string& address, const QString& own,
                                 const QString& group, int bound_ms) {
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(address));
  Control<QLineEdit>(*form_, "Edit7")->setText(own);
  Control<TWholeSpinBox>(*form_, "SpinEdit1")->SetText(group);
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
  QVERIFY(finished.wait(bound_ms));
}

void FormRequestTest::StartStalled() {
  Control<QLineEdit>(*form_, "Edit1")
      ->setText(QString::fromStdString(server_->Url(TLocalServer::StallPath)));
  QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
  QVERIFY(form_->RequestRunning());
  // The first 20 KiB have come and nothing more will until released.
  QTRY_COMPARE_WITH_TIMEOUT(ShownText(Control(*form_, "StatusLine")),
                            QStringLiteral("Загрузка… получено 20,0 КБ"), RequestBoundMs);
}

void FormRequestTest::FillBoxesWithMarkers() {
  for (int box = 1; box <= 7; ++box)
    form_->SetResultText(box, QStringLiteral("before %1").arg(box).toStdString());
}

void FormRequestTest::fullRequestFillsBoxesInOrder() {
  QList<int> order;
  connect(form_.get(), &TForm1::ResultShown, this, [&](int box) { order << box; });
  FillBoxesWithMarkers();
  order.clear();
  RunRequest(server_->Url("/page"), QStringLiteral("Цена: (\\d+)"));

  QCOMPARE(order, (QList<int>{1, 2, 3, 4, 5, 7, 6}));
  for (int box = 1; box <= 7; ++box) QCOMPARE(BoxText(*form_, box), TestPageBoxes[box - 1]);
  QCOMPARE(*form_->PageText(), TestPage);  // Memo1 holds the page as it came
  QVERIFY(!Marked(Control(*form_, "Edit1")) && !Marked(Control(*form_, "Edit7")));
  QVERIFY(Control(*form_, "SpeedButton1")->isEnabled());
  QVERIFY2(ShownText(Control(*form_, "StatusLine")).startsWith(QStringLiteral("HTTP 200 — OK · UTF-8 · ")),
           qPrintable(ShownText(Control(*form_, "StatusLine"))));
}

void FormRequestTest::enterInAddressStarts() {
  auto* address = Control<QLineEdit>(*form_, "Edit1");
  address->setText(QString::fromStdString(server_->Url("/page")));
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::keyClick(address, Qt::Key_Return);
  QVERIFY(finished.wait(RequestBoundMs));
  QCOMPARE(BoxText(*form_, 1), TestPageBoxes[0]);
}

void FormRequestTest::enterInOwnPatternOrGroupStarts_data() {
  QTest::addColumn<QString>("box");
  QTest::newRow("own pattern") << "Edit7";
  QTest::newRow("group") << "SpinEdit1";
}

// Typing a pattern and pressing Enter runs it, as Enter in the address does.
void FormRequestTest::enterInOwnPatternOrGroupStarts() {
  QFETCH(QString, box);
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(server_->Url("/page")));
  Control<QLineEdit>(*form_, "Edit7")->setText(QStringLiteral("Цена: (\\d+)"));
  QWidget* typed_in = Control(*form_, box);
  typed_in->setFocus();
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::keyClick(typed_in, Qt::Key_Return);
  QVERIFY(finished.wait(RequestBoundMs));
  QCOMPARE(BoxText(*form_, 6), TestPageBoxes[5]);
}

void FormRequestTest::failureRows_data() {
  QTest::addColumn<QString>("address");  // "{server}" and "{dead}" are filled in
  QTest::addColumn<QString>("own");
  QTest::addColumn<QStringList>("boxes");  // "=" for a box that keeps its text
  QTest::addColumn<QString>("page");       // Memo1 afterwards; "=" unchanged
  QTest::addColumn<QString>("addressReason");  // Edit1's mark; "" for none
  QTest::addColumn<bool>("ownMarked");
  QTest::addColumn<QString>("ownReason");  // how Edit7's tooltip begins
  QTest::addColumn<int>("front");          // the box whose tab comes to the front

  const QString kept = QStringLiteral("=");
  const QString refused = QStringLiteral("Адрес не принят. ") + Utf8(AddressRefusedInRussian);
  QStringList filled = TestPageBoxes;
  filled[5] = kept;  // RichEdit6 keeps its text when the own pattern is empty
  QStringList own_failed = TestPageBoxes;
  own_failed[5] = QStringLiteral("TPattern(comp): ParseReg Unmatched () (pos 1)");
  QTest::newRow("default address")
      << "http://"
      << "(x)" << QStringList{"Введите корректный адрес!", kept, kept, kept, kept, kept, kept}
      << kept << refused << false << "" << 1;
  QTest::newRow("no address at all")
      << "just words"
      << "(x)" << QStringList{"Введите корректный адрес!", kept, kept, kept, kept, kept, kept}
      << kept << refused << false << "" << 1;
  QTest::newRow("dead server")
      << "{dead}"
      << "(x)" << QStringList{"Страница не найдена!", kept, kept, kept, kept, kept, kept} << "***"
      << "Не удалось соединиться" << false << "" << 1;
  QTest::newRow("malformed own pattern")
      << "{server}/page"
      << "(" << own_failed << QString::fromStdString(TestPage) << "" << true << "TPattern(comp): "
      << 6;
  QTest::newRow("empty own pattern: nothing typed, no mark")
      << "{server}/page"
      << "" << filled << QString::fromStdString(TestPage) << "" << false << "" << 2;
}

void FormRequestTest::failureRows() {
  QFETCH(QString, address);
  QFETCH(QString, own);
  QFETCH(QStringList, boxes);
  QFETCH(QString, page);
  QFETCH(QString, addressReason);
  QFETCH(bool, ownMarked);
  QFETCH(QString, ownReason);
  QFETCH(int, front);

  address.replace("{server}", QString::fromStdString(server_->Url("")));
  address.replace("{dead}", QString::fromStdString(DeadServerUrl()));
  FillBoxesWithMarkers();
  const std::string page_before = *form_->PageText();
  RunRequest(address.toStdString(), own);

  for (int box = 1; box <= 7; ++box) {
    const bool box_kept = boxes[box - 1] == "=";
    const QString expected = box_kept ? QStringLiteral("before %1").arg(box) : boxes[box - 1];
    QCOMPARE(BoxText(*form_, box), expected);
    // What an earlier page gave reads as such.
    auto* rich = Control<TResultBox>(*form_, QStringLiteral("RichEdit%1").arg(box));
    QCOMPARE(rich->Look() == TResultBox::TLook::EarlierPage, box_kept);
    QCOMPARE(rich->toolTip(), box_kept ? TResultBox::EarlierPageTip : QString());
  }
  QCOMPARE(QString::fromStdString(*form_->PageText()),
           page == "=" ? QString::fromStdString(page_before) : page);
  QCOMPARE(Control<QTabWidget>(*form_, "PageControl1")->currentIndex(), front - 1);

  QWidget* address_box = Control(*form_, "Edit1");
  QWidget* own_box = Control(*form_, "Edit7");
  QCOMPARE(Marked(address_box), !addressReason.isEmpty());
  QVERIFY2(addressReason.isEmpty() || address_box->toolTip().startsWith(addressReason),
           qPrintable(address_box->toolTip()));
  QCOMPARE(Marked(own_box), ownMarked);
  if (ownMarked) {
    QVERIFY2(own_box->toolTip().startsWith(ownReason), qPrintable(own_box->toolTip()));
    // The reason reads in the box itself, on the mark's tint.
    QCOMPARE(Control<TResultBox>(*form_, "RichEdit6")->Look(), TResultBox::TLook::Failure);
  } else {
    QCOMPARE(own_box->toolTip(), QStringLiteral("Ваше регулярное правило"));
  }
  QVERIFY(Control(*form_, "SpeedButton1")->isEnabled());
}

void FormRequestTest::marksLastUntilTheNextRequest() {
  RunRequest(DeadServerUrl(), "(");
  QVERIFY(Marked(Control(*form_, "Edit1")));
  // A later request that works takes the marks away and the hint comes back.
  RunRequest(server_->Url("/page"), QStringLiteral("(x)?"));
  QVERIFY(!Marked(Control(*form_, "Edit1")));
  QCOMPARE(Control(*form_, "Edit1")->toolTip(), QString());
  RunRequest(server_->Url("/page"), QStringLiteral("("));
  QVERIFY(Marked(Control(*form_, "Edit7")));
  RunRequest(server_->Url("/other"), QStringLiteral("(nothing)"));
  QVERIFY(!Marked(Control(*form_, "Edit7")));
  QCOMPARE(Control(*form_, "Edit7")->toolTip(), QStringLiteral("Ваше регулярное правило"));
  QCOMPARE(BoxText(*form_, 6), QStringLiteral("nothing\n"));
}

void FormRequestTest::liveWhileTheServerStalls() {
  const std::map<QString, QRect> before = [this] {
    std::map<QString, QRect> places;
    for (QWidget* control : form_->findChildren<QWidget*>()) {
      const QString name = control->objectName();
      if (control->isVisible() && !name.isEmpty() && !name.startsWith("qt_"))
        places[name] = control->geometry();
    }
    return places;
  }();
  StartStalled();
  QVERIFY(QApplication::overrideCursor());
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

  // The window's thread is free: timers fire, the window paints and moves.
  int ticks = 0;
  QTimer timer;
  connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
  timer.start(1);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, RequestBoundMs);
  QVERIFY(form_->RequestRunning());
  QVERIFY(!form_->grab().isNull());
  const QPoint moved = form_->pos() + QPoint(10, 10);
  form_->move(moved);
  QCOMPARE(form_->pos(), moved);
  // The bytes received show without moving any control.
  for (const auto& [name, place] : before) QCOMPARE(Control(*form_, name)->geometry(), place);

  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  server_->ReleaseStall();
  QVERIFY(finished.wait(RequestBoundMs));
  QCOMPARE(server_->StallEnd(), TStallEnd::Released);
  QCOMPARE(*form_->PageText(), std::string(TLocalServer::StallFirstBytes, 'a'));
  QCOMPARE(BoxText(*form_, 7).remove(u'\n'), QString(TLocalServer::StallFirstBytes, u'a'));
  QVERIFY(!QApplication::overrideCursor());
}

void FormRequestTest::startBecomesStopThroughout() {
  FillBoxesWithMarkers();
  StartStalled();
  auto* start = Control<QToolButton>(*form_, "SpeedButton1");
  QVERIFY(start->isEnabled());
  QCOMPARE(start->text(), QStringLiteral("Стоп"));
  // Neither Enter nor an early "enable" from the request starts a second one.
  QSignalSpy shown(form_.get(), &TForm1::ResultShown);
  QTest::keyClick(Control(*form_, "Edit1"), Qt::Key_Return);
  form_->SpeedButton1Click();
  form_->SetStartEnabled(true);
  QCOMPARE(start->text(), QStringLiteral("Стоп"));
  QCOMPARE(shown.count(), 0);

  // Stop lets the request go: the download ends, the boxes keep their texts.
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QTest::mouseClick(start, Qt::LeftButton);
  QCOMPARE(finished.count(), 1);
  QVERIFY(!form_->RequestRunning());
  QCOMPARE(start->text(), QStringLiteral("Начать"));
  QVERIFY(!QApplication::overrideCursor());
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::ClientGone, RequestBoundMs);
  QCOMPARE(ShownText(Control(*form_, "StatusLine")), Utf8(StoppedStatusLine().text));
  for (int box = 1; box <= 7; ++box) {
    QCOMPARE(BoxText(*form_, box), QStringLiteral("before %1").arg(box));
    QCOMPARE(Control<TResultBox>(*form_, QStringLiteral("RichEdit%1").arg(box))->Look(),
             TResultBox::TLook::EarlierPage);
  }
  QCOMPARE(shown.count(), 0);

  // And the next request runs as ever.
  RunRequest(server_->Url("/page"));
  QCOMPARE(BoxText(*form_, 1), TestPageBoxes[0]);
  QCOMPARE(Control<TResultBox>(*form_, "RichEdit1")->Look(), TResultBox::TLook::Current);
  QVERIFY(!Marked(Control(*form_, "Edit1")));
}

void FormRequestTest::statusAndPartsAreMarked() {
  // An error status: the body is the page, and the address box says so.
  RunRequest(server_->Url("/gone"));
  QCOMPARE(BoxText(*form_, 1), QStringLiteral("gone@example.org\n"));
  QCOMPARE(BoxText(*form_, 7), QStringLiteral("<p>gone: ask gone@example.org</p>"));
  QVERIFY(Marked(Control(*form_, "Edit1")));
  QVERIFY2(Control(*form_, "Edit1")->toolTip().startsWith(QStringLiteral("HTTP 410 — страница удалена")),
           qPrintable(Control(*form_, "Edit1")->toolTip()));

  // A page cut short: its part is searched, and it is said how much came.
  RunRequest(server_->Url("/cut"));
  QCOMPARE(BoxText(*form_, 1), QStringLiteral("cut@example.org\n"));
  QVERIFY(Marked(Control(*form_, "Edit1")));
  QVERIFY2(Control(*form_, "Edit1")
               ->toolTip()
               .startsWith(QStringLiteral("Страница получена не полностью: 22 из 1000 байт")),
           qPrintable(Control(*form_, "Edit1")->toolTip()));
  QCOMPARE(form_->Record().End(), TRequestEnd::PagePartial);
}

void FormRequestTest::inputsAreTakenWhenStartIsPressed() {
  Control<QLineEdit>(*form_, "Edit7")->setText(QStringLiteral("a(a)"));
  Control<TWholeSpinBox>(*form_, "SpinEdit1")->SetText("0");
  StartStalled();
  // Typing during the request reaches the next one, not this one.
  Control<QLineEdit>(*form_, "Edit7")->setText(QStringLiteral("("));
  Control<TWholeSpinBox>(*form_, "SpinEdit1")->SetText("1");
  Control<QLineEdit>(*form_, "Edit1")->setText(QStringLiteral("http://"));
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  server_->ReleaseStall();
  QVERIFY(finished.wait(RequestBoundMs));
  QCOMPARE(BoxText(*form_, 6), QStringLiteral("aa\n"));
  QVERIFY(!Marked(Control(*form_, "Edit7")));
}

// The doubled words over one word of a megabyte: hours of searching
// without a bound.
const QString DoubledWords = QStringLiteral("(\\w+)\\s+\\1");

void FormRequestTest::ownLimitFailsAsTheOwnPattern() {
  // A bound of its own, a hundredth of the default (which morvane2-grab's
  // tests reach), so that a sanitizer's build spends no minute on it.
  form_->SetOwnStepLimit(DefaultOwnStepLimit / 100);
  RunRequest(server_->Url("/word"), DoubledWords);
  QVERIFY(Marked(Control(*form_, "Edit7")));
  QCOMPARE(BoxText(*form_, 6), QStringLiteral("TPattern(exec): Search Step Limit Exceeded"));
  QCOMPARE(form_->Record().AsShown().own_error, std::optional<std::string>("TPattern(exec): Search Step Limit Exceeded"));
  QVERIFY(form_->Record().Written(SourceBox));  // the other boxes as ever
}

void FormRequestTest::stopAndClosingEndASearchUnderWay() {
  form_->SetOwnStepLimit(0);
  for (const bool closing : {false, true}) {
    Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(server_->Url("/word")));
    Control<QLineEdit>(*form_, "Edit7")->setText(DoubledWords);
    QSignalSpy shown(form_.get(), &TForm1::ResultShown);
    QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
    // The source comes just before the own pattern's search.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(shown.begin(), shown.end(), [](const QList<QVariant>& box) { return box[0] == SourceBox; }),
        RequestBoundMs);
    if (closing)
      QVERIFY(form_->close());
    else
      QTest::mouseClick(Control(*form_, "SpeedButton1"), Qt::LeftButton);
    QVERIFY(!form_->RequestRunning());
    // The search ends: nothing of the request lingers.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->RequestWindingDown(), RequestBoundMs);
    form_->show();
  }
}

void FormRequestTest::closingCancelsTheDownload() {
  StartStalled();
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  QVERIFY(form_->close());
  // The window lets go at once: no busy cursor, nothing shown any more.
  QVERIFY(!form_->RequestRunning());
  QVERIFY(!QApplication::overrideCursor());
  QCOMPARE(ShownText(Control(*form_, "StatusLine")), Utf8(StoppedStatusLine().text));
  // The server sees its client go, never a release.
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::ClientGone, RequestBoundMs);
  QCOMPARE(finished.count(), 0);

  // Shown again, the window works as after any request.
  form_->show();
  QVERIFY(Control(*form_, "SpeedButton1")->isEnabled());
  RunRequest(server_->Url("/page"), QStringLiteral("Цена: (\\d+)"));
  QCOMPARE(BoxText(*form_, 6), TestPageBoxes[5]);
}

void FormRequestTest::destroyingCancelsTheDownload() {
  StartStalled();
  // Destroying the window waits for its request's thread, which ends because
  // the download was cancelled.
  form_.reset();
  QVERIFY(!QApplication::overrideCursor());
  QTRY_COMPARE_WITH_TIMEOUT(server_->StallEnd(), TStallEnd::ClientGone, RequestBoundMs);
}

void FormRequestTest::largePageKeepsTheWindowLive() {
  std::string big;
  const std::string line =
      "<p>Строка <a href=\"http://www.example.com/p\">ссылка</a> a@b.cd</p>\r\n";
  while (big.size() < 20u << 20) big += line;
  server_ = std::make_unique<TLocalServer>(std::map<std::string, TPage>{{"/big", {big}}});

  auto* source = Control<TResultBox>(*form_, "RichEdit7");
  int ticks_while_filling = 0;
  QTimer timer;
  connect(&timer, &QTimer::timeout, this, [&] { ticks_while_filling += source->Filling(); });
  timer.start(0);
  RunRequest(server_->Url("/big"), QStringLiteral("(ссылка)"), QStringLiteral("1"),
             LargeRequestBoundMs);
  QTRY_VERIFY_WITH_TIMEOUT(!source->Filling(), LargeRequestBoundMs);
  QVERIFY2(ticks_while_filling > 0, "the window's events stopped while the source filled");
  QString expected = QString::fromStdString(big);
  expected.replace("\r\n", "\n");
  QVERIFY(ShownText(source) == expected);
  QCOMPARE(BoxText(*form_, 6), QStringLiteral("ссылка\n"));
}

void FormRequestTest::charsetChoiceSearchesThePageAgain() {
  auto* tabs = Control<QTabWidget>(*form_, "PageControl1");
  auto* menu = form_->findChild<QMenu*>(QStringLiteral("CharsetMenu"));
  QVERIFY(menu);
  const auto choice = [menu](const QString& caption) {
    for (QAction* action : menu->actions())
      if (action->text() == caption) return action;
    return static_cast<QAction*>(nullptr);
  };
  // Before a page came, a choice searches nothing.
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  choice(QStringLiteral("Windows-1251"))->trigger();
  QVERIFY(!form_->RequestRunning());
  QVERIFY(choice(QStringLiteral("Авто"))->isChecked());

  RunRequest(server_->Url("/koi8-label"), QStringLiteral("<p id=\"t\">(.{2})"));
  QCOMPARE(tabs->tabToolTip(6), QStringLiteral("Кодировка: KOI8-R"));
  QVERIFY(BoxText(*form_, 6) != QStringLiteral("Мы\n"));

  choice(QStringLiteral("Windows-1251"))->trigger();
  QVERIFY(finished.wait(RequestBoundMs));
  QCOMPARE(BoxText(*form_, 6), QStringLiteral("Мы\n"));
  QCOMPARE(BoxText(*form_, 7), QStringLiteral("<p id=\"t\">Мы были</p>"));
  QCOMPARE(tabs->tabToolTip(6), QStringLiteral("Кодировка: Windows-1251"));
  QVERIFY(choice(QStringLiteral("Windows-1251"))->isChecked());

  // The next Start finds the set from the page again.
  RunRequest(server_->Url("/koi8-label"), QStringLiteral("<p id=\"t\">(.{2})"));
  QCOMPARE(tabs->tabToolTip(6), QStringLiteral("Кодировка: KOI8-R"));
  QVERIFY(choice(QStringLiteral("Авто"))->isChecked());
}

QTEST_MAIN(FormRequestTest)
#include "FormRequestTest.moc"
