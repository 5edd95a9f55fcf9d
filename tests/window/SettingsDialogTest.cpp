// «Настройки» from the address box's menu and Ctrl+,: what each control
// says it means, the settings kept in morvane2.conf (the proxy's password
// never), wrong values marked in place, and Start and the crawl dialog
// downloading with them, as a real server on 127.0.0.1 and a real proxy
// (tinyproxy, started here) see it.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <memory>
#include <mutex>

#include "FormProbe.h"
#include "ui/CrawlDialog.h"
#include "ui/Form1.h"
#include "ui/SettingsDialog.h"
#include "tests/grabber/ProxyProcess.h"
#include "tests/grabber/TestServer.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Long enough for any download of these tests; only a broken test waits it.
constexpr int RequestBoundMs = 60000;

// Every request's User-Agent, Cookie and Via, by path; "/" links to "/next"
// and sets a cookie; robots.txt names a sitemap that lists "/listed".
class TEchoSite {
 public:
  // One request as the server got it. A header the client did not send is kept as an empty string.
  struct TSeen {
    std::string agent, cookie, via;
  };

  // The handler captures this, so the object must stay where it was built while the server runs.
  TEchoSite()
      : server_([this](httplib::Server& routes, TGate&) {
          // A single pattern takes GET requests for any path, so even a path with no answer of its
          // own is recorded. The handler runs on the server's threads, while the tests read from
          // the main one.
          routes.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
              // The lock covers the record alone; its block ends before the answer is put
              // together.
              std::lock_guard lock(mutex_);
              seen_[request.path].push_back({request.get_header_value("User-Agent"),
                                             request.get_header_value("Cookie"),
                                             request.get_header_value("Via")});
            }
            // The Host header carries the address and port the client asked for, so the links in
            // robots.txt and the sitemap lead back to this same server without the handler having
            // to know its port.
            const std::string base = "http://" + request.get_header_value("Host");
            if (request.path == "/robots.txt")
              return response.set_content("Sitemap: " + base + "/map.xml\n", "text/plain");
            if (request.path == "/map.xml")
              return response.set_content(
                  "<urlset><url><loc>" + base + "/listed</loc></url></urlset>", "text/xml");
            // The cookie comes with "/" alone. A request for another path that carries from_page=1
            // therefore shows that the client kept it from an earlier download.
            if (request.path == "/") response.set_header("Set-Cookie", "from_page=1");
            response.set_content("<a href=\"/next\">next</a>", "text/html");
          });
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  // Returns a copy made under the lock, so a test can look through it while the server goes on
  // recording. For a path nobody asked for, operator[] adds an empty list, which reads as no
  // requests.
  std::vector<TSeen> Seen(const std::string& path) {
    std::lock_guard lock(mutex_);
    return seen_[path];
  }

 private:
  // The mutex and the table stand before server_ on purpose: members are destroyed in reverse
  // order, so the server goes first and its handler does not outlive what it writes to.
  std::mutex mutex_;
  std::map<std::string, std::vector<TSeen>> seen_;
  TTestServer server_;
};

}  // namespace

// Each test gets a new window on a settings file in its own temporary folder. The helpers open a
// dialog from the menu or by the shortcut, press its OK button and start a download; the tests
// then compare three views of the outcome: the controls, the form's RequestSettings() and the
// requests that TEchoSite recorded. A QVERIFY that fails inside a helper returns from that helper
// alone, so tests check returned dialogs for null themselves.
class SettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void menuShortcutAndButtonOpenTheDialog();
  void everyControlSaysWhatItMeans();
  void settingsAreKeptButNotThePassword();
  void wrongValuesAreMarkedAndTheDialogStays();
  void startAndTheCrawlDownloadWithTheSettings();
  void aCookieFileThatCannotBeReadStopsStart();
  void theCrawlDialogTakesTheSitemapsWhenAsked();

 private:
  TCrawlDialog* OpenCrawlDialog(const std::string& address);
  TSettingsDialog* OpenFromMenu();
  TSettingsDialog* OpenByShortcut();
  void Accept(TSettingsDialog& dialog);
  void Start(const std::string& address);
  std::string WriteFile(const QString& name, const std::string& text);

  std::unique_ptr<QTemporaryDir> folder_;
  QString memory_file_;
  std::unique_ptr<TForm1> form_;
};

// Runs before each test. The new folder has no settings file yet, so each window starts with the
// defaults and nothing passes from one test to the next.
void SettingsDialogTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  memory_file_ = folder_->filePath(QStringLiteral("morvane2.conf"));
  form_ = std::make_unique<TForm1>(memory_file_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// Qt Test calls this after a failed test too. The window goes first, while the folder with its
// settings file still exists.
void SettingsDialogTest::cleanup() {
  form_.reset();
  folder_.reset();
}

namespace {

// Picks an entry of Edit1's context menu, as a person would.
void PickFromAddressMenu(TForm1& form, QObject* context, const QString& entry) {
  // Queued before the signal is emitted, since the callers look for the dialog as soon as the emit
  // returns: the pick has to happen inside it, while the menu is open. The entry is captured by
  // value because the lambda runs later.
  QTimer::singleShot(0, context, [entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
      if (action->text() != entry) continue;
      // The popup is closed before the action runs, so that the dialog does not open while a menu
      // still holds the mouse and keyboard.
      menu->close();
      action->trigger();
      return;
    }
    // No entry had this text. Closing the menu lets the emit return, and the test fails on the
    // missing dialog instead of waiting on an open menu.
    menu->close();
  });
  // The signal is emitted directly, in place of a right click; the point is in Edit1's own
  // coordinates.
  emit Control<QLineEdit>(form, "Edit1")->customContextMenuRequested(QPoint(5, 5));
}

}  // namespace

TSettingsDialog* SettingsDialogTest::OpenFromMenu() {
  PickFromAddressMenu(*form_, this, QStringLiteral("Настройки…"));
  return form_->SettingsDialog();
}

// The address goes into Edit1 before the menu opens, because the crawl takes its start address
// from there; the tests set it nowhere else.
TCrawlDialog* SettingsDialogTest::OpenCrawlDialog(const std::string& address) {
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(address));
  PickFromAddressMenu(*form_, this, QStringLiteral("Обойти сайт…"));
  return form_->CrawlDialog();
}

TSettingsDialog* SettingsDialogTest::OpenByShortcut() {
  // A shortcut of the window answers while the window is active.
  form_->activateWindow();
  // Null tells the caller that the window never became active, so that the failure shows here and
  // not as a shortcut nobody answered.
  if (!QTest::qWaitForWindowActive(form_.get())) return nullptr;
  QTest::keyClick(form_.get(), Qt::Key_Comma, Qt::ControlModifier);
  return form_->SettingsDialog();
}

// Clicks the real OK button, so the dialog's own checks run. The dialog may stay open afterwards,
// and each caller tests which of the two happened.
void SettingsDialogTest::Accept(TSettingsDialog& dialog) {
  QTest::mouseClick(Control<QDialogButtonBox>(dialog, "Buttons")->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
}

void SettingsDialogTest::Start(const std::string& address) {
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(address));
  // The spy exists before the download starts, so its end cannot be missed. The request must be
  // running as soon as the click handler returns.
  QSignalSpy finished(form_.get(), &TForm1::RequestFinished);
  form_->SpeedButton1Click();
  QVERIFY(form_->RequestRunning());
  QVERIFY(finished.wait(RequestBoundMs));
}

std::string SettingsDialogTest::WriteFile(const QString& name, const std::string& text) {
  const std::string path = folder_->filePath(name).toStdString();
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before its path is handed out. Binary mode keeps tabs and line ends as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void SettingsDialogTest::menuShortcutAndButtonOpenTheDialog() {
  TSettingsDialog* dialog = OpenFromMenu();
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Настройки"));
  // The defaults: the program's own name, the system's proxy, no cookies.
  QCOMPARE(ShownText(Control(*dialog, "AgentEdit")), QString());
  // An empty field stands for the default agent, which shows as the placeholder; the field's text
  // itself stays empty.
  QCOMPARE(Control<QLineEdit>(*dialog, "AgentEdit")->placeholderText(),
           QString::fromStdString(DefaultUserAgent()));
  QVERIFY(Control<QRadioButton>(*dialog, "SystemProxyButton")->isChecked());
  QVERIFY(!Control(*dialog, "ProxyEdit")->isEnabled());
  QCOMPARE(Control<QSpinBox>(*dialog, "ConnectBox")->value(), 30);
  QCOMPARE(Control<QSpinBox>(*dialog, "PageSizeBox")->value(), 64);
  QCOMPARE(Control<QSpinBox>(*dialog, "RedirectsBox")->value(), 10);
  dialog->reject();
  // The form lets go of a closed dialog only after the event loop has run, so this is retried, not
  // checked once. The next way of opening must start with no dialog there.
  QTRY_VERIFY(!form_->SettingsDialog());
  QVERIFY(OpenByShortcut());
  form_->SettingsDialog()->reject();
  QTRY_VERIFY(!form_->SettingsDialog());
  // The button beside «Обойти сайт…».
  QTest::mouseClick(Control(*form_, "SettingsButton"), Qt::LeftButton);
  QVERIFY(form_->SettingsDialog());
  QVERIFY(form_->SettingsDialog()->isVisible());
}

void SettingsDialogTest::everyControlSaysWhatItMeans() {
  TSettingsDialog* dialog = OpenByShortcut();
  QVERIFY(dialog);
  for (const char* name :
       {"AgentEdit", "NoProxyButton", "SystemProxyButton", "GivenProxyButton", "ProxyEdit",
        "ProxyUserEdit", "ProxyPasswordEdit", "CookieFileEdit", "ConnectBox", "StallBox",
        "TotalBox", "RateBox", "PageSizeBox", "RedirectsBox"}) {
    const QWidget* control = Control(*dialog, name);
    // The name is the failure message, so a missing control or an empty tooltip says which one it
    // was.
    QVERIFY2(control, name);
    QVERIFY2(!control->toolTip().isEmpty(), name);
  }
  QVERIFY(Control(*dialog, "ProxyPasswordEdit")->toolTip().contains(QStringLiteral("не записывается")));
  QVERIFY(Control(*dialog, "AgentEdit")->toolTip().contains(QStringLiteral("robots.txt")));
  const auto* buttons = Control<QDialogButtonBox>(*dialog, "Buttons");
  // Qt words its standard buttons by the loaded translation, so the Russian texts are checked on
  // their own.
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
  QCOMPARE(buttons->button(QDialogButtonBox::RestoreDefaults)->text(), QStringLiteral("По умолчанию"));
  QCOMPARE(Control<QLineEdit>(*dialog, "ProxyPasswordEdit")->echoMode(), QLineEdit::Password);
}

void SettingsDialogTest::settingsAreKeptButNotThePassword() {
  // A line in the Netscape cookie file format, its fields parted by tabs: domain, subdomains flag,
  // path, secure flag, expiry, name, value. An expiry of 0 means a session cookie.
  const std::string cookies = WriteFile("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tk\tv\n");
  TSettingsDialog* dialog = OpenByShortcut();
  QVERIFY(dialog);
  Control<QLineEdit>(*dialog, "AgentEdit")->setText(QStringLiteral("Probe/3"));
  // The proxy's address field is disabled until this choice is made, so the click comes before the
  // filling in, as it would for a person.
  QTest::mouseClick(Control(*dialog, "GivenProxyButton"), Qt::LeftButton);
  Control<QLineEdit>(*dialog, "ProxyEdit")->setText(QStringLiteral("socks5h://127.0.0.1:1080"));
  Control<QLineEdit>(*dialog, "ProxyUserEdit")->setText(QStringLiteral("user"));
  Control<QLineEdit>(*dialog, "ProxyPasswordEdit")->setText(QStringLiteral("S3CRET"));
  Control<QLineEdit>(*dialog, "CookieFileEdit")->setText(QString::fromStdString(cookies));
  Control<QSpinBox>(*dialog, "ConnectBox")->setValue(7);
  Control<QSpinBox>(*dialog, "PageSizeBox")->setValue(3);
  Control<QSpinBox>(*dialog, "RedirectsBox")->setValue(2);
  Accept(*dialog);
  QTRY_VERIFY(!form_->SettingsDialog());
  // A reference into form_, good only until form_ is replaced further down.
  const TRequestSettings& taken = form_->RequestSettings();
  QCOMPARE(taken.fetch.agent, std::string("Probe/3"));
  QCOMPARE(taken.fetch.proxy.address, std::string("socks5h://127.0.0.1:1080"));
  QCOMPARE(taken.fetch.proxy.password, std::string("S3CRET"));  // for this window's life
  // The box counts in MiB and the setting in bytes: 3 becomes 3 << 20 = 3145728.
  QCOMPARE(taken.fetch.max_page_bytes, std::uint64_t{3} << 20);
  QCOMPARE(taken.cookie_file, cookies);

  // The first window is still open here, so the file must have been written when the dialog was
  // accepted, not when the window closes.
  QFile file(memory_file_);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray kept = file.readAll();
  QVERIFY(kept.contains("Probe/3"));
  // The raw bytes are searched, not one key, so the password in plain form would be found wherever
  // it stood in the file.
  QVERIFY(!kept.contains("S3CRET"));
  // A window opened later shows them all, but the password.
  form_ = std::make_unique<TForm1>(memory_file_);
  form_->show();
  TSettingsDialog* again = OpenByShortcut();
  QVERIFY(again);
  QCOMPARE(ShownText(Control(*again, "AgentEdit")), QStringLiteral("Probe/3"));
  QVERIFY(Control<QRadioButton>(*again, "GivenProxyButton")->isChecked());
  QCOMPARE(ShownText(Control(*again, "ProxyEdit")), QStringLiteral("socks5h://127.0.0.1:1080"));
  QCOMPARE(ShownText(Control(*again, "ProxyUserEdit")), QStringLiteral("user"));
  QCOMPARE(ShownText(Control(*again, "ProxyPasswordEdit")), QString());
  QCOMPARE(ShownText(Control(*again, "CookieFileEdit")), QString::fromStdString(cookies));
  QCOMPARE(Control<QSpinBox>(*again, "ConnectBox")->value(), 7);
  QCOMPARE(Control<QSpinBox>(*again, "RedirectsBox")->value(), 2);
  // «По умолчанию» puts every control back.
  QTest::mouseClick(Control<QDialogButtonBox>(*again, "Buttons")->button(QDialogButtonBox::RestoreDefaults),
                    Qt::LeftButton);
  // The system's proxy is the default choice, so this undoes the given proxy that was read from
  // the file.
  QVERIFY(Control<QRadioButton>(*again, "SystemProxyButton")->isChecked());
  QCOMPARE(ShownText(Control(*again, "CookieFileEdit")), QString());
  QCOMPARE(Control<QSpinBox>(*again, "ConnectBox")->value(), 30);
}

void SettingsDialogTest::wrongValuesAreMarkedAndTheDialogStays() {
  TSettingsDialog* dialog = OpenByShortcut();
  QVERIFY(dialog);
  auto* agent = Control<QLineEdit>(*dialog, "AgentEdit");
  // A control character stands inside the name, which a header value may not hold.
  agent->setText(QStringLiteral("Bad\x01Agent"));
  QTest::mouseClick(Control(*dialog, "GivenProxyButton"), Qt::LeftButton);
  // A well-formed address, but with a scheme that is no kind of proxy the dialog takes; the mark
  // must name one that is.
  Control<QLineEdit>(*dialog, "ProxyEdit")->setText(QStringLiteral("ftp://127.0.0.1:21"));
  // This file is never created, so reading it has to fail.
  const QString missing = folder_->filePath(QStringLiteral("missing.txt"));
  Control<QLineEdit>(*dialog, "CookieFileEdit")->setText(missing);
  Accept(*dialog);
  // One press of OK must mark all three fields: a check that stopped at the first wrong value
  // would leave the other tooltips without their messages.
  QVERIFY(dialog->isVisible());
  QVERIFY(agent->toolTip().contains(QStringLiteral("нельзя")));
  QVERIFY(Control(*dialog, "ProxyEdit")->toolTip().contains(QStringLiteral("socks5h://")));
  QVERIFY(Control(*dialog, "CookieFileEdit")->toolTip().contains(QStringLiteral("Не удалось прочитать файл cookies")));
  QVERIFY(Control(*dialog, "CookieFileEdit")->toolTip().contains(missing));
  QCOMPARE(form_->RequestSettings().fetch.agent, DefaultUserAgent());  // nothing taken yet
  // Put right, each mark goes and the dialog closes.
  agent->setText(QStringLiteral("Good/1"));
  Control<QLineEdit>(*dialog, "ProxyEdit")->setText(QStringLiteral("127.0.0.1:3128"));
  Control<QLineEdit>(*dialog, "CookieFileEdit")->clear();
  Accept(*dialog);
  QTRY_VERIFY(!form_->SettingsDialog());
  QCOMPARE(form_->RequestSettings().fetch.proxy.address, std::string("http://127.0.0.1:3128"));
}

void SettingsDialogTest::startAndTheCrawlDownloadWithTheSettings() {
  TEchoSite site;
  // The proxy is started with the same user and password that the dialog is given below.
  TProxyProcess proxy(TProxyProcess::TKind::Http, "user", "pa55");
  const std::string cookies = WriteFile("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tfrom_file\tF\n");
  TSettingsDialog* dialog = OpenByShortcut();
  QVERIFY(dialog);
  Control<QLineEdit>(*dialog, "AgentEdit")->setText(QStringLiteral("Window-Probe/1"));
  QTest::mouseClick(Control(*dialog, "GivenProxyButton"), Qt::LeftButton);
  Control<QLineEdit>(*dialog, "ProxyEdit")->setText(QString::fromStdString(proxy.Url()));
  Control<QLineEdit>(*dialog, "ProxyUserEdit")->setText(QStringLiteral("user"));
  Control<QLineEdit>(*dialog, "ProxyPasswordEdit")->setText(QStringLiteral("pa55"));
  Control<QLineEdit>(*dialog, "CookieFileEdit")->setText(QString::fromStdString(cookies));
  Accept(*dialog);
  QTRY_VERIFY(!form_->SettingsDialog());

  Start(site.Url("/"));
  const std::vector<TEchoSite::TSeen> start = site.Seen("/");
  QCOMPARE(start.size(), std::size_t{1});
  QCOMPARE(start.front().agent, std::string("Window-Probe/1"));
  // The whole header is compared: the page's own cookie comes with the answer to this very
  // request, so just the file's cookie can be in it.
  QCOMPARE(start.front().cookie, std::string("from_file=F"));
  // The proxy adds Via as it passes a request on. A direct download would leave it empty.
  QVERIFY(start.front().via.find("tinyproxy") != std::string::npos);

  // The crawl dialog goes the same way, with the cookie the page set.
  TCrawlDialog* window_crawl = OpenCrawlDialog(site.Url("/next"));
  QVERIFY(window_crawl);
  // Depth 0 keeps the crawl to its start page, so "/next" is asked for once although the page
  // links to itself.
  Control<QSpinBox>(*window_crawl, "DepthBox")->setValue(0);
  QSignalSpy finished(window_crawl, &TCrawlDialog::CrawlFinished);
  QTest::mouseClick(Control(*window_crawl, "StartButton"), Qt::LeftButton);
  QVERIFY(finished.wait(RequestBoundMs));
  const std::vector<TEchoSite::TSeen> next = site.Seen("/next");
  QCOMPARE(next.size(), std::size_t{1});
  QCOMPARE(next.front().agent, std::string("Window-Probe/1"));
  // Searched for and not compared whole, because the order of the two cookies in the header does
  // not matter here.
  QVERIFY(next.front().cookie.find("from_file=F") != std::string::npos);
  // The answer to "/" set this cookie during Start's download, so the crawl must share the cookies
  // of the window that opened it.
  QVERIFY(next.front().cookie.find("from_page=1") != std::string::npos);
  QVERIFY(next.front().via.find("tinyproxy") != std::string::npos);
  window_crawl->close();
}

void SettingsDialogTest::aCookieFileThatCannotBeReadStopsStart() {
  TEchoSite site;
  const std::string cookies = WriteFile("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tk\tv\n");
  TSettingsDialog* dialog = OpenByShortcut();
  QVERIFY(dialog);
  Control<QLineEdit>(*dialog, "CookieFileEdit")->setText(QString::fromStdString(cookies));
  Accept(*dialog);
  QTRY_VERIFY(!form_->SettingsDialog());
  // Removed after the dialog has accepted it, so the failure can come only when Start reads the
  // file again.
  QVERIFY(QFile::remove(QString::fromStdString(cookies)));
  Control<QLineEdit>(*form_, "Edit1")->setText(QString::fromStdString(site.Url("/")));
  form_->SpeedButton1Click();
  QVERIFY(!form_->RequestRunning());
  // A download without the cookies the user asked for would be wrong too, so not a single request
  // may reach the site; the reason shows at the address box.
  QVERIFY(site.Seen("/").empty());
  QVERIFY(Control(*form_, "Edit1")->toolTip().contains(QStringLiteral("Не удалось прочитать файл cookies")));
}

void SettingsDialogTest::theCrawlDialogTakesTheSitemapsWhenAsked() {
  TEchoSite site;
  // The order matters: one site serves both rounds and its counts add up. The round without
  // sitemaps expects 0, the next 0 + 1 = 1; the other way round, the second would still see the
  // first one's request.
  for (const bool asked : {false, true}) {
    TCrawlDialog* crawl = OpenCrawlDialog(site.Url("/"));
    QVERIFY(crawl);
    // Depth 1 also follows the links of the start page, but these lead to "/next" alone. "/listed"
    // can be reached through the sitemap and no other way.
    Control<QSpinBox>(*crawl, "DepthBox")->setValue(1);
    auto* sitemaps = Control<QCheckBox>(*crawl, "SitemapsBox");
    QVERIFY(!sitemaps->isChecked());
    QVERIFY(!sitemaps->toolTip().isEmpty());
    sitemaps->setChecked(asked);
    QSignalSpy finished(crawl, &TCrawlDialog::CrawlFinished);
    QTest::mouseClick(Control(*crawl, "StartButton"), Qt::LeftButton);
    QVERIFY(finished.wait(RequestBoundMs));
    QCOMPARE(site.Seen("/listed").size(), std::size_t{asked ? 1u : 0u});
    QCOMPARE(site.Seen("/map.xml").size(), std::size_t{asked ? 1u : 0u});
    crawl->close();
    // The old dialog must be gone before the next round, or OpenCrawlDialog could return it in
    // place of a new one.
    QTRY_VERIFY(!form_->CrawlDialog());
  }
}

// Makes the application object that widgets need, then runs the slots. The moc file is included
// after it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
