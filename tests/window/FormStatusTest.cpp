// The status line under the address after each request, against a real HTTP
// server on 127.0.0.1: what came, or why nothing did, in Russian, failures in
// bold on the marks' tint; and the own pattern's errors that are ours, in
// Russian too.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "FormProbe.h"
#include "LocalServer.h"
#include "app/fetch/RussianText.h"
#include "app/page/StartRequest.h"
#include "ui/ErrorMark.h"
#include "ui/Form1.h"
#include "ui/QtText.h"
#include "ui/ResultBox.h"

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr int RequestBoundMs = 60000;

const std::string Page = "<p>Пишите: info@example.com</p>";

}  // namespace

class FormStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void statusLine_data();
  void statusLine();
  void ourOwnPatternErrorsReadInRussian();

 private:
  void Request(const QString& address, const QString& own = {});

  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<TForm1> form_;
};

void FormStatusTest::init() {
  server_ = std::make_unique<TLocalServer>(std::map<std::string, TPage>{
      {"/page", {Page}},
      {"/error", {"<h1>oops</h1>", "text/html", 500}},
      {"/moved", {"", "text/html", 301, 0, "/page"}},
      {"/loop", {"", "text/html", 302, 0, "/loop"}},
      {"/cut", {"<p>cut@example.org</p>", "text/html", 200, 1000}},
      {"/koi8", {"<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>", "text/html; charset=koi8-r"}},
      {"/marker", {"***", "text/plain"}},
  });
  form_ = std::make_unique<TForm1>();
  form_->show();
}

void FormStatusTest::cleanup() {
  form_.reset();
  server_.reset();
}

void FormStatusTest::Request(const QString& address, const QString& own) {
  Control<QLineEdit>(*form_, "Edit1")->setText(address);
  Control<QLineEdit>(*form_, "Edit7")->setText(own);
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  form_->SpeedButton1Click();
  QVERIFY(finished.wait(RequestBoundMs));
}

void FormStatusTest::statusLine_data() {
  QTest::addColumn<QString>("address");  // "{server}" and "{dead}" filled in
  QTest::addColumn<QStringList>("parts");  // what the line holds, in this order
  QTest::addColumn<bool>("failure");
  const QString refused = QStringLiteral("Адрес не принят. ") + Utf8(AddressRefusedInRussian);
  QTest::newRow("a page") << "{server}/page"
                          << QStringList{QStringLiteral("HTTP 200 — OK · UTF-8 · %1 Б · ")
                                             .arg(Page.size()),
                                         " с"}
                          << false;
  QTest::newRow("its charset") << "{server}/koi8" << QStringList{"HTTP 200 — OK · KOI8-R · "}
                               << false;
  QTest::newRow("redirected") << "{server}/moved"
                              << QStringList{"HTTP 200 — OK · UTF-8 · ",
                                             " · перенаправлено на {server}/page"}
                              << false;
  QTest::newRow("not found") << "{server}/missing"
                             << QStringList{"HTTP 404 — страница не найдена · "} << true;
  QTest::newRow("server error") << "{server}/error"
                                << QStringList{"HTTP 500 — внутренняя ошибка сервера · "} << true;
  QTest::newRow("cut off")
      << "{server}/cut"
      << QStringList{"Страница получена не полностью: 22 из 1000 байт — сервер оборвал "
                     "соединение · HTTP 200 — OK"}
      << true;
  QTest::newRow("too many redirects")
      << "{server}/loop" << QStringList{"Слишком много перенаправлений: больше 10"} << true;
  QTest::newRow("refused")
      << "{dead}"
      << QStringList{"Не удалось соединиться: сервер «127.0.0.1» отказал в соединении или "
                     "недоступен"}
      << true;
  QTest::newRow("name not found")
      << "http://nowhere.invalid/"
      << QStringList{"Сайт не найден: имени «nowhere.invalid» нет или нет связи с сервером "
                     "имён (DNS)"}
      << true;
  QTest::newRow("no address") << "just words" << QStringList{refused} << true;
  QTest::newRow("the failure marker")
      << "{server}/marker" << QStringList{Utf8(MarkerPageInRussian)} << true;
}

void FormStatusTest::statusLine() {
  QFETCH(QString, address);
  QFETCH(QStringList, parts);
  QFETCH(bool, failure);
  const QString server = QString::fromStdString(server_->Url(""));
  address.replace("{server}", server).replace("{dead}", QString::fromStdString(DeadServerUrl()));
  Request(address);
  auto* line = Control<QLabel>(*form_, "StatusLine");
  // The whole text: the tooltip when the line had to cut it short.
  const QString text = line->toolTip().isEmpty() ? line->text() : line->toolTip();
  for (QString& part : parts) part.replace("{server}", server);
  QVERIFY2(text.startsWith(parts.front()), qPrintable(text));
  qsizetype at = 0;
  for (const QString& part : parts) {
    const qsizetype found = text.indexOf(part, at);
    QVERIFY2(found >= 0, qPrintable(text + QStringLiteral(" lacks ") + part));
    at = found + part.size();
  }
  QCOMPARE(line->font().bold(), failure);
  QCOMPARE(line->autoFillBackground(), failure);
  QCOMPARE(line->palette().color(QPalette::Window), TErrorMark::MarkColor);
  // The address box bears the mark of a failure, with the same words.
  auto* edit = Control<QLineEdit>(*form_, "Edit1");
  QCOMPARE(edit->palette().color(QPalette::Base) == TErrorMark::MarkColor, failure);
  if (failure) QCOMPARE(edit->toolTip(), text);
}

// A character that code page 1251 lacks is our own error, and reads in
// Russian; the engine's own messages stay as they are.
void FormStatusTest::ourOwnPatternErrorsReadInRussian() {
  const QString url = QString::fromStdString(server_->Url("/page"));
  Request(url, QStringLiteral("(世)"));
  const QString ours =
      QStringLiteral("Символ «世» (U+4E16) не записать в кодовой странице 1251, в которой "
                     "пишутся выражения");
  QCOMPARE(ShownText(Control(*form_, "RichEdit6")), ours);
  QCOMPARE(Control(*form_, "Edit7")->toolTip(), ours);
  // Records, and the saved JSON with them, keep the English of --json.
  QVERIFY(form_->Record().AsShown().own_error->starts_with("The character"));

  Request(url, QStringLiteral("("));
  QVERIFY(ShownText(Control(*form_, "RichEdit6")).startsWith(QStringLiteral("TPattern(comp): ")));
}

QTEST_MAIN(FormStatusTest)
#include "FormStatusTest.moc"
