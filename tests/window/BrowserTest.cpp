// OpenInBrowser and the window's links, with fake firefox, opera and
// xdg-open programs on a test PATH; each records the arguments it was given.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>

#include "FormProbe.h"
#include "ui/Form1.h"
#include "ui/LinkSettings.h"
#include "ui/OpenInBrowser.h"
#include "ui/QtText.h"

using namespace morvane;
using namespace morvane::test;

namespace {

const char* const Programs[] = {"firefox", "opera", "xdg-open"};

// A folder that stands in for the PATH while a test runs.
class TFakeBrowsers {
 public:
  TFakeBrowsers() : saved_path_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toLocal8Bit()); }
  ~TFakeBrowsers() { qputenv("PATH", saved_path_); }

  // 'x': an executable fake; 'n': a file that is not executable; '-': none.
  void Install(const QString& plan) {
    for (int i = 0; i < 3; ++i) {
      if (plan[i] == u'-') continue;
      QFile script(Path(Programs[i]));
      QVERIFY(script.open(QIODevice::WriteOnly));
      // Only built-ins of sh: the PATH holds nothing but the fakes. The
      // done mark is written last, once the arguments are on disk.
      script.write(QStringLiteral("#!/bin/sh\n"
                                  "printf '%s' \"$#\" > '%1.count'\n"
                                  "printf '%s' \"$1\" > '%1.argument'\n"
                                  ": > '%1.done'\n")
                       .arg(Path(Programs[i]))
                       .toLocal8Bit());
      script.close();
      const auto readable = QFile::ReadOwner | QFile::WriteOwner;
      script.setPermissions(plan[i] == u'x' ? readable | QFile::ExeOwner : readable);
    }
  }

  QString Path(const char* program) const { return dir_.filePath(QString::fromLatin1(program)); }
  bool Ran(const char* program) const { return QFile::exists(Path(program) + ".done"); }
  QByteArray Recorded(const char* program, const char* what) const {
    QFile file(Path(program) + "." + what);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir dir_;
  QByteArray saved_path_;
};

// Whether the process is gone for good: not running and not a zombie.
bool Reaped(pid_t pid) { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void browserOrder_data();
  void browserOrder();
  void addressIsOneArgument_data();
  void addressIsOneArgument();
  void onlyWebAddresses();
  void windowLinks_data();
  void windowLinks();
  void linkSettings();
};

void BrowserTest::browserOrder_data() {
  QTest::addColumn<QString>("plan");  // firefox, opera, xdg-open: x, n or -
  QTest::addColumn<int>("started");   // index into Programs, -1 for none
  QTest::addColumn<int>("error");
  QTest::newRow("all three") << "xxx" << 0 << 0;
  QTest::newRow("no firefox") << "-xx" << 1 << 0;
  QTest::newRow("only xdg-open") << "--x" << 2 << 0;
  QTest::newRow("none") << "---" << -1 << ENOENT;
  // Not found is the only failure that moves on.
  QTest::newRow("firefox not executable") << "nxx" << -1 << EACCES;
  QTest::newRow("opera not executable") << "-nx" << -1 << EACCES;
  QTest::newRow("xdg-open not executable") << "--n" << -1 << EACCES;
}

void BrowserTest::browserOrder() {
  QFETCH(QString, plan);
  QFETCH(int, started);
  QFETCH(int, error);
  TFakeBrowsers fakes;
  fakes.Install(plan);
  const QByteArray address = "http://www.example.com/";

  const TBrowserStart start = OpenInBrowser(address.toStdString());
  QCOMPARE(start.error, error);
  if (started < 0) {
    QCOMPARE(start.pid, -1);
  } else {
    QCOMPARE(QString::fromStdString(start.program), QString::fromLatin1(Programs[started]));
    QVERIFY(start.pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(fakes.Ran(Programs[started]), 20000);
    QCOMPARE(fakes.Recorded(Programs[started], "argument"), address);
    QCOMPARE(fakes.Recorded(Programs[started], "count"), QByteArray("1"));
    QTRY_VERIFY_WITH_TIMEOUT(Reaped(start.pid), 20000);  // no zombie is left
  }
  for (int i = 0; i < 3; ++i)
    if (i != started) QVERIFY2(!fakes.Ran(Programs[i]), Programs[i]);
}

void BrowserTest::addressIsOneArgument_data() {
  QTest::addColumn<QByteArray>("address");
  QTest::newRow("spaces") << QByteArray("http://www.example.com/a b  c");
  QTest::newRow("shell words") << QByteArray("http://x.example/$(touch pwned);`id`|cat&&echo *");
  QTest::newRow("quotes") << QByteArray("https://x.example/'\"\\");
  QTest::newRow("Cyrillic") << QByteArray("http://пример.испытание/страница");
}

void BrowserTest::addressIsOneArgument() {
  QFETCH(QByteArray, address);
  TFakeBrowsers fakes;
  fakes.Install("xxx");
  const TBrowserStart start = OpenInBrowser(address.toStdString());
  QCOMPARE(start.error, 0);
  QTRY_VERIFY_WITH_TIMEOUT(fakes.Ran("firefox"), 20000);
  QCOMPARE(fakes.Recorded("firefox", "argument"), address);
  QCOMPARE(fakes.Recorded("firefox", "count"), QByteArray("1"));
  QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
}

void BrowserTest::onlyWebAddresses() {
  TFakeBrowsers fakes;
  fakes.Install("xxx");
  for (const char* address : {"--new-window", "-P x", "file:///etc/passwd", "", "javascript:1"}) {
    const TBrowserStart start = OpenInBrowser(address);
    QCOMPARE(start.error, EINVAL);
    QCOMPARE(start.pid, -1);
  }
  QVERIFY(!fakes.Ran("firefox") && !fakes.Ran("opera") && !fakes.Ran("xdg-open"));
}

void BrowserTest::windowLinks_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QString>("address");
  QTest::newRow("Image1") << "Image1" << Utf8(MainSiteAddress);
  QTest::newRow("Label8") << "Label8" << Utf8(SecondSiteAddress);
  QTest::newRow("Label9") << "Label9" << Utf8(MainSiteAddress);
  QTest::newRow("Label10") << "Label10" << Utf8(ThirdSiteAddress);
  QTest::newRow("Label11") << "Label11" << Utf8(ForumThreadAddress);
  QTest::newRow("Label12") << "Label12" << Utf8(ForumThreadAddress);
}

void BrowserTest::windowLinks() {
  QFETCH(QString, control);
  QFETCH(QString, address);
  TFakeBrowsers fakes;
  fakes.Install("xxx");
  TForm1 form;
  form.show();
  QWidget* link = Control(form, control);
  QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
  QCOMPARE(form.LastBrowserStart().error, 0);
  QTRY_VERIFY_WITH_TIMEOUT(fakes.Ran("firefox"), 20000);
  QCOMPARE(QString::fromUtf8(fakes.Recorded("firefox", "argument")), address);
  // A press dragged off the label before release opens nothing.
  QFile::remove(fakes.Path("firefox") + ".done");
  const pid_t first = form.LastBrowserStart().pid;
  QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
  QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().bottomRight() + QPoint(5, 5));
  QCOMPARE(form.LastBrowserStart().pid, first);
}

void BrowserTest::linkSettings() {
  // The forum thread lives on the main site's host; the three sites differ.
  QVERIFY(ForumThreadAddress.starts_with(MainSiteAddress));
  QVERIFY(ForumThreadAddress.ends_with("/forum/showthread.php?p=26909"));
  QVERIFY(MainSiteAddress != SecondSiteAddress && SecondSiteAddress != ThirdSiteAddress);
  // Each site label names the site it opens.
  QVERIFY(MainSiteAddress.find(MainSiteCaption) != std::string_view::npos);
  QVERIFY(SecondSiteAddress.find(SecondSiteCaption) != std::string_view::npos);
  QVERIFY(ThirdSiteAddress.find(ThirdSiteCaption) != std::string_view::npos);
}

QTEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
