/*
 * Lets a person edit a copy of the request settings and gives it back only when every checked
 * value is acceptable. The constructor builds the controls and then fills them through
 * ShowSettings, which RestoreDefaults also uses. On OK, accept() runs the Take methods over a
 * fresh copy of settings_: the agent, proxy and cookie file can each be refused with a mark on
 * their field, while the number boxes hold their values in range themselves. settings_ changes
 * only after all of them pass, so Cancel or a refused OK leaves it as it was.
 */
#include "ui/SettingsDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>
#include <limits>

#include "app/fetch/Identity.h"
#include "app/fetch/Proxy.h"
#include "ui/QtText.h"

namespace morvane {

namespace {

constexpr std::uint64_t MiB = 1u << 20;
// The page bound in whole MiB, up to a TiB: more than any page.
constexpr int MostPageMiB = 1 << 20;

// QSpinBox works in int, so a wider upper limit is cut to the largest int instead of wrapping. The
// box has no parent yet; the layout it is added to gives it one.
QSpinBox* NumberBox(int lowest, long long highest, const QString& tip) {
  auto* box = new QSpinBox;
  box->setRange(lowest, static_cast<int>(std::min<long long>(highest, std::numeric_limits<int>::max())));
  box->setToolTip(tip);
  return box;
}

QLineEdit* Edit(const QString& tip, const QString& placeholder = {}) {
  auto* edit = new QLineEdit;
  edit->setToolTip(tip);
  edit->setPlaceholderText(placeholder);
  return edit;
}

// The initial choose_file_. A cancelled dialog gives an empty string, which ChooseCookieFile takes
// as "keep the field".
QString ChooseByDialog(QWidget* parent, const QString& current) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Файл cookies"), current,
                                      QStringLiteral("Cookies (*.txt);;Все файлы (*)"));
}

}  // namespace

// The message for a cookie file that cannot be used, or an empty string when it can;
// TakeCookieFile goes by that emptiness alone.
QString CookieProblemText(const QString& path, const TCookieJar::TRead& read) {
  using TProblem = TCookieJar::TRead::TProblem;
  switch (read.problem) {
    case TProblem::None:
      // A successful read can still be useless: lines were counted but no cookie came of them. A
      // file with no counted lines passes.
      if (read.lines > 0 && read.cookies == 0)
        return QStringLiteral("В файле cookies %1 нет ни одного cookie, который можно отправить: "
                              "он не в формате Netscape, или все они просрочены")
            .arg(path);
      return {};
    case TProblem::CannotOpen:
    case TProblem::CannotRead:
      // Both values go in through one arg call, so a percent sign and digit in the path are not
      // taken for a place marker. strerror answers in the locale's encoding, hence fromLocal8Bit.
      return QStringLiteral("Не удалось прочитать файл cookies %1: %2")
          .arg(path, QString::fromLocal8Bit(std::strerror(read.error)));
    case TProblem::Folder:
      return QStringLiteral("%1 — это папка, а не файл cookies").arg(path);
    case TProblem::TooLarge:
      return QStringLiteral("Файл cookies %1 больше %2 МиБ").arg(path).arg(MostCookieFileBytes / MiB);
  }
  return {};
}

TSettingsDialog::TSettingsDialog(const TRequestSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), choose_file_(ChooseByDialog) {
  setObjectName(QStringLiteral("SettingsDialog"));
  setWindowTitle(QStringLiteral("Настройки"));
  // The controls must exist before ShowSettings writes to them.
  BuildControls();
  ShowSettings(settings_);
}

void TSettingsDialog::BuildControls() {
  // The default agent is only the placeholder: an empty field stands for it, both in ShowSettings
  // and in TakeAgent.
  AgentEdit = Edit(QStringLiteral("Как программа называет себя сайтам (заголовок User-Agent). "
                                  "Пусто — %1. Правила robots.txt при обходе выбираются по имени "
                                  "Morvane2, что бы здесь ни было написано.")
                       .arg(Utf8(DefaultUserAgent())),
                   Utf8(DefaultUserAgent()));
  agent_mark_ = TErrorMark(AgentEdit);

  NoProxyButton = new QRadioButton(QStringLiteral("Без прокси"));
  NoProxyButton->setToolTip(QStringLiteral("Соединяться с сайтами напрямую, даже если в системе "
                                           "задан прокси."));
  SystemProxyButton = new QRadioButton(QStringLiteral("Системный"));
  SystemProxyButton->setToolTip(QStringLiteral(
      "Прокси из переменных окружения http_proxy, https_proxy и all_proxy, сайты из no_proxy — "
      "напрямую, как у curl."));
  GivenProxyButton = new QRadioButton(QStringLiteral("Вручную:"));
  GivenProxyButton->setToolTip(QStringLiteral("Этот прокси — для всех сайтов."));
  // The group keeps one choice checked at a time. Moving from one to another toggles two buttons,
  // so ShowProxyChoice runs twice; it reads the state afresh each time.
  auto* choices = new QButtonGroup(this);
  for (QRadioButton* choice : {NoProxyButton, SystemProxyButton, GivenProxyButton}) {
    choices->addButton(choice);
    // Connected while the proxy fields are still to be made, and ShowProxyChoice uses them: no
    // button may be checked until all three fields below exist.
    connect(choice, &QRadioButton::toggled, this, &TSettingsDialog::ShowProxyChoice);
  }
  ProxyEdit = Edit(QStringLiteral("Адрес прокси: http://, https:// или socks5h://, затем имя или "
                                  "адрес машины и порт."),
                   QStringLiteral("http://прокси:3128"));
  proxy_mark_ = TErrorMark(ProxyEdit);
  ProxyUserEdit = Edit(QStringLiteral("Имя пользователя прокси, если прокси его спрашивает."));
  ProxyPasswordEdit = Edit(QStringLiteral("Пароль прокси. Он хранится, только пока открыто окно, "
                                          "и не записывается в файл настроек."));
  // Hides the characters on the screen only; text() still returns the password itself.
  ProxyPasswordEdit->setEchoMode(QLineEdit::Password);
  auto* proxy_box = new QGroupBox(QStringLiteral("Прокси"));
  auto* proxy_form = new QFormLayout(proxy_box);
  proxy_form->addRow(NoProxyButton);
  proxy_form->addRow(SystemProxyButton);
  proxy_form->addRow(GivenProxyButton, ProxyEdit);
  proxy_form->addRow(QStringLiteral("Пользователь:"), ProxyUserEdit);
  proxy_form->addRow(QStringLiteral("Пароль:"), ProxyPasswordEdit);

  CookieFileEdit = Edit(QStringLiteral(
      "Cookies из этого файла в формате Netscape (так их сохраняют curl, wget и расширения "
      "браузеров) отправляются сайтам, которым принадлежат: так открываются страницы, для "
      "которых нужен вход. Cookies, которые ставят страницы, хранятся, пока открыто окно. "
      "Пусто — без файла."));
  cookie_mark_ = TErrorMark(CookieFileEdit);
  CookieFileButton = new QPushButton(QStringLiteral("Выбрать…"));
  connect(CookieFileButton, &QPushButton::clicked, this, &TSettingsDialog::ChooseCookieFile);
  auto* cookie_row = new QHBoxLayout;
  cookie_row->addWidget(CookieFileEdit, 1);
  cookie_row->addWidget(CookieFileButton);

  // The lowest value is 1 here, whereas 0 in the next three boxes means no limit.
  ConnectBox = NumberBox(1, MostTimeoutSeconds,
                         QStringLiteral("Сколько секунд ждать соединения с сайтом."));
  StallBox = NumberBox(0, MostTimeoutSeconds,
                       QStringLiteral("Загрузка прерывается, если столько секунд не пришло ни "
                                      "байта. 0 — ждать сколько угодно."));
  TotalBox = NumberBox(0, MostTimeoutSeconds,
                       QStringLiteral("Сколько секунд может идти вся загрузка страницы. 0 — без "
                                      "ограничения."));
  RateBox = NumberBox(0, std::numeric_limits<int>::max(),
                      QStringLiteral("Загрузка прерывается, если за время «Без данных» в среднем "
                                     "приходило меньше байт в секунду. 0 — без ограничения."));
  // Starting at 1 keeps TakeBounds from storing a page bound of zero bytes.
  PageSizeBox = NumberBox(1, MostPageMiB,
                          QStringLiteral("Страница больше стольких мебибайт не загружается."));
  RedirectsBox = NumberBox(0, MostRedirects,
                           QStringLiteral("Сколько переадресаций пройти за одной страницей, от 0 "
                                          "до %1.")
                               .arg(MostRedirects));
  auto* bounds_box = new QGroupBox(QStringLiteral("Ограничения загрузки"));
  auto* bounds = new QFormLayout(bounds_box);
  bounds->addRow(QStringLiteral("Соединение, с:"), ConnectBox);
  bounds->addRow(QStringLiteral("Без данных, с:"), StallBox);
  bounds->addRow(QStringLiteral("Вся загрузка, с:"), TotalBox);
  bounds->addRow(QStringLiteral("Скорость не ниже, байт/с:"), RateBox);
  bounds->addRow(QStringLiteral("Страница не больше, МиБ:"), PageSizeBox);
  bounds->addRow(QStringLiteral("Переадресаций не больше:"), RedirectsBox);

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::RestoreDefaults);
  // Set by hand, as the standard texts would otherwise depend on Qt's own translations being
  // loaded.
  Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  QPushButton* defaults = Buttons->button(QDialogButtonBox::RestoreDefaults);
  defaults->setText(QStringLiteral("По умолчанию"));
  defaults->setToolTip(QStringLiteral("Вернуть все настройки к исходным."));
  // Reaches the accept() below, so OK closes the dialog only after the checks.
  connect(Buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);
  // This button has the reset role, for which the button box emits neither accepted nor rejected,
  // so its click is connected by itself.
  connect(defaults, &QPushButton::clicked, this, &TSettingsDialog::RestoreDefaults);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("User-Agent:"), AgentEdit);
  form->addRow(QStringLiteral("Файл cookies:"), cookie_row);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(proxy_box);
  layout->addWidget(bounds_box);
  layout->addWidget(Buttons);

  // Object names let the controls be found with findChild or addressed in a style sheet. A new
  // control needs its own entry here.
  const std::pair<QWidget*, const char*> names[] = {
      {AgentEdit, "AgentEdit"},           {NoProxyButton, "NoProxyButton"},
      {SystemProxyButton, "SystemProxyButton"}, {GivenProxyButton, "GivenProxyButton"},
      {ProxyEdit, "ProxyEdit"},           {ProxyUserEdit, "ProxyUserEdit"},
      {ProxyPasswordEdit, "ProxyPasswordEdit"}, {CookieFileEdit, "CookieFileEdit"},
      {CookieFileButton, "CookieFileButton"},   {ConnectBox, "ConnectBox"},
      {StallBox, "StallBox"},             {TotalBox, "TotalBox"},
      {RateBox, "RateBox"},               {PageSizeBox, "PageSizeBox"},
      {RedirectsBox, "RedirectsBox"},     {Buttons, "Buttons"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QLatin1String(name));
}

// Writes every control from the settings and leaves settings_ alone. A number outside its box's
// range is shown as the nearest bound, and a later OK stores that bound.
void TSettingsDialog::ShowSettings(const TRequestSettings& settings) {
  const TFetchSettings& fetch = settings.fetch;
  // An agent equal to the default shows as an empty field, which TakeAgent turns back into the
  // default.
  AgentEdit->setText(fetch.agent == DefaultUserAgent() ? QString() : Utf8(fetch.agent));
  switch (fetch.proxy.kind) {
    case TProxySettings::TKind::None:
      NoProxyButton->setChecked(true);
      break;
    case TProxySettings::TKind::Environment:
      SystemProxyButton->setChecked(true);
      break;
    case TProxySettings::TKind::Given:
      GivenProxyButton->setChecked(true);
      break;
  }
  ProxyEdit->setText(Utf8(fetch.proxy.address));
  ProxyUserEdit->setText(Utf8(fetch.proxy.user));
  ProxyPasswordEdit->setText(Utf8(fetch.proxy.password));
  CookieFileEdit->setText(Utf8(settings.cookie_file));
  ConnectBox->setValue(static_cast<int>(fetch.connect_timeout_seconds));
  StallBox->setValue(static_cast<int>(fetch.stall_timeout_seconds));
  TotalBox->setValue(static_cast<int>(fetch.total_timeout_seconds));
  // Cut down while still a long: a rate above the int range would change its value in the cast.
  RateBox->setValue(static_cast<int>(std::min<long>(fetch.min_bytes_per_second, RateBox->maximum())));
  // Rounded up, so that the bound shown is not below the one set: 1,500,000 bytes give (1,500,000
  // + 1,048,575) / 1,048,576 = 2 MiB. OK then stores 2,097,152 bytes, even if the box was not
  // touched.
  PageSizeBox->setValue(static_cast<int>(
      std::min<std::uint64_t>((fetch.max_page_bytes + MiB - 1) / MiB, MostPageMiB)));
  RedirectsBox->setValue(static_cast<int>(fetch.max_redirects));
  // Checking a button that is already checked emits no toggled signal, so the fields are brought
  // into line here in any case.
  ShowProxyChoice();
}

// The address and its credentials count only for a proxy given by hand.
void TSettingsDialog::ShowProxyChoice() {
  const bool given = GivenProxyButton->isChecked();
  // Disabled fields keep their text, so going back to the manual choice brings the address and
  // credentials back.
  for (QLineEdit* edit : {ProxyEdit, ProxyUserEdit, ProxyPasswordEdit}) edit->setEnabled(given);
  // An address that is not in use cannot be wrong, so its mark goes.
  if (!given) proxy_mark_.Clear();
}

// Resets the controls only: the defaults take effect with OK, and Cancel still keeps the earlier
// settings. The marks are cleared because the values they were about are replaced.
void TSettingsDialog::RestoreDefaults() {
  agent_mark_.Clear();
  proxy_mark_.Clear();
  cookie_mark_.Clear();
  ShowSettings(TRequestSettings());
}

void TSettingsDialog::ChooseCookieFile() {
  const QString path = choose_file_(this, CookieFileEdit->text());
  if (!path.isEmpty()) CookieFileEdit->setText(path);
}

// Checks the trimmed agent and stores it in fetch. On a refusal it marks the field and leaves
// fetch.agent unchanged.
bool TSettingsDialog::TakeAgent(TFetchSettings& fetch) {
  const std::string agent = AgentEdit->text().trimmed().toStdString();
  if (const std::string problem = AgentProblem(agent); !problem.empty()) {
    agent_mark_.Show(QStringLiteral("Такой User-Agent отправить нельзя: в нём перевод строки или "
                                    "другой управляющий знак, или он длиннее %1 байт")
                         .arg(MostHeaderBytes));
    return false;
  }
  agent_mark_.Clear();
  fetch.agent = agent.empty() ? DefaultUserAgent() : agent;
  return true;
}

// The address is parsed only for a manual proxy, so a bad one left in the disabled field does not
// hold up OK.
bool TSettingsDialog::TakeProxy(TFetchSettings& fetch) {
  if (!GivenProxyButton->isChecked()) {
    // A fresh value drops the earlier address and credentials; the system choice keeps the kind
    // that a new TProxySettings has.
    fetch.proxy = TProxySettings();
    if (NoProxyButton->isChecked()) fetch.proxy.kind = TProxySettings::TKind::None;
    return true;
  }
  TProxyParse parsed = ParseProxy(ProxyEdit->text().trimmed().toStdString());
  if (!parsed.problem.empty()) {
    proxy_mark_.Show(QStringLiteral("Адрес прокси пишется так: http://, https:// или socks5h://, "
                                    "затем машина и порт, например http://прокси:3128"));
    return false;
  }
  proxy_mark_.Clear();
  // Credentials typed into the address go to their own boxes.
  if (!ProxyUserEdit->text().isEmpty() || !ProxyPasswordEdit->text().isEmpty()) {
    // If either box has text, both replace what the parser returned: a user name with an empty
    // password box gives an empty password, even if the address carried one.
    parsed.settings.user = ProxyUserEdit->text().toStdString();
    parsed.settings.password = ProxyPasswordEdit->text().toStdString();
  }
  fetch.proxy = std::move(parsed.settings);
  return true;
}

bool TSettingsDialog::TakeCookieFile(std::string& path) {
  const QString file = CookieFileEdit->text().trimmed();
  if (!file.isEmpty()) {
    // The file is read into a jar that is thrown away, to report a bad file while the dialog is
    // still open. Only the path is kept, and an empty path, meaning no file, skips the reading.
    TCookieJar trial;
    const QString problem = CookieProblemText(file, trial.Read(file.toStdString()));
    if (!problem.isEmpty()) {
      cookie_mark_.Show(problem);
      return false;
    }
  }
  cookie_mark_.Clear();
  path = file.toStdString();
  return true;
}

// Cannot fail, since each box holds a number within its range; accept() therefore calls it after
// the checks.
void TSettingsDialog::TakeBounds(TFetchSettings& fetch) const {
  fetch.connect_timeout_seconds = ConnectBox->value();
  fetch.stall_timeout_seconds = StallBox->value();
  fetch.total_timeout_seconds = TotalBox->value();
  fetch.min_bytes_per_second = RateBox->value();
  // Multiplied in 64 bits: the largest choice, 2^20 MiB, comes to 2^40 bytes, far past an int.
  fetch.max_page_bytes = static_cast<std::uint64_t>(PageSizeBox->value()) * MiB;
  fetch.max_redirects = RedirectsBox->value();
}

void TSettingsDialog::accept() {
  // Starts from settings_, so anything without a control here is carried over unchanged.
  TRequestSettings taken = settings_;
  // Each is checked, so that every wrong value is marked at once.
  const bool agent = TakeAgent(taken.fetch);
  const bool proxy = TakeProxy(taken.fetch);
  const bool cookies = TakeCookieFile(taken.cookie_file);
  // The dialog stays open with its marks, and the partly filled copy is dropped.
  if (!agent || !proxy || !cookies) return;
  TakeBounds(taken.fetch);
  // Stored before QDialog::accept(), whose signals may lead a slot to read the new settings.
  settings_ = std::move(taken);
  QDialog::accept();
}

}  // namespace morvane
