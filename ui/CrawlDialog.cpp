#include "ui/CrawlDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/fetch/Address.h"
#include "app/fetch/RussianText.h"
#include "app/page/StartRequest.h"
#include "app/main.h"
#include "ui/QtText.h"
#include "ui/WholeFile.h"

namespace morvane {

namespace {

// The columns of the pages table.
enum Column { AddressColumn, StatusColumn, EmailsColumn, LinksColumn, ColumnCount };

// Bounds of the settings a person may type: as morvane2-grab takes them, and
// no further than a crawl from one window has any use for.
constexpr int MostDepth = 100;
constexpr int MostPages = 1'000'000;
constexpr int MostJobs = 256;
constexpr int MostDelayMs = 60'000;

// Wide enough for a status and the usual reasons of a failed page.
constexpr int StatusColumnWidth = 260;

QSpinBox* NumberBox(int lowest, int highest, int value, const QString& tip) {
  auto* box = new QSpinBox;
  box->setRange(lowest, highest);
  box->setValue(value);
  box->setToolTip(tip);
  return box;
}

QString ChooseByDialog(QWidget* parent, const QString& suggested, QString* filter) {
  return QFileDialog::getSaveFileName(
      parent, QStringLiteral("Сохранить обход"), suggested,
      TCrawlDialog::JsonLinesFilter + QStringLiteral(";;") + TCrawlDialog::CsvFilter, filter);
}

// A record of an address the run never requested: it was cut off by a
// cancel before its turn, and says nothing of the page.
bool NeverRequested(const TPageRecord& record) {
  return record.reason_code == TReasonCode::Cancelled && !record.fetched_at;
}

}  // namespace

TCrawlDialog::TCrawlDialog(std::string start, TExtractionPatterns patterns, bool own_given,
                           std::optional<TRenderSettings> render, TFetchSettingsSource fetch,
                           QWidget* parent)
    : QDialog(parent),
      patterns_(std::move(patterns)),
      own_given_(own_given),
      render_(std::move(render)),
      fetch_(std::move(fetch)),
      choose_path_(ChooseByDialog),
      runner_(this) {
  setObjectName(QStringLiteral("CrawlDialog"));
  setWindowTitle(render_ ? QStringLiteral("Обход сайта со скриптами страниц")
                         : QStringLiteral("Обход сайта"));
  BuildControls();
  StartBox->setText(Utf8(start));
  resize(860, 680);
}

// Cuts the callbacks off before any member goes. runner_, declared last, is then destroyed first
// and waits for its thread while the controls still exist.
TCrawlDialog::~TCrawlDialog() { runner_.Abandon(); }

void TCrawlDialog::BuildSettings(QFormLayout* form) {
  const TRunSettings defaults;
  StartBox = new QLineEdit;
  StartBox->setToolTip(
      QStringLiteral("Страница, с которой начинается обход: дальше он идёт по её ссылкам"));
  DepthBox = NumberBox(0, MostDepth, defaults.depth,
                       QStringLiteral("Сколько переходов по ссылкам от начальной страницы: "
                                      "0 — только она сама, 1 — и страницы, на которые она "
                                      "ссылается, и так далее"));
  PagesBox = NumberBox(1, MostPages, static_cast<int>(defaults.max_pages),
                       QStringLiteral("Сколько адресов загрузить самое большее; robots.txt "
                                      "не в счёт"));
  JobsBox = NumberBox(1, MostJobs, static_cast<int>(defaults.limits.jobs),
                      QStringLiteral("Сколько страниц загружается одновременно, со всех серверов "
                                     "вместе"));
  PerHostBox = NumberBox(1, MostJobs, static_cast<int>(defaults.limits.per_host),
                         QStringLiteral("Сколько страниц одного сервера загружается "
                                        "одновременно. Обход не уходит с сайта, так что обычно "
                                        "именно это число ограничивает загрузки, а не «Загрузок "
                                        "сразу»"));
  DelayBox = NumberBox(0, MostDelayMs, static_cast<int>(CrawlDelayMs),
                       QStringLiteral("Сколько миллисекунд ждать между двумя запросами к одному "
                                      "серверу, чтобы не перегружать его"));
  BelowPathBox = new QCheckBox(QStringLiteral("Только страницы ниже этого пути"));
  BelowPathBox->setToolTip(
      QStringLiteral("Включено: переходить только на страницы в папке начального адреса и "
                     "глубже. Выключено: на любые страницы сайта (та же схема, имя и порт)"));
  RobotsBox = new QCheckBox(QStringLiteral("Соблюдать robots.txt"));
  RobotsBox->setChecked(!defaults.ignore_robots);
  RobotsBox->setToolTip(
      QStringLiteral("Прочитать /robots.txt сайта и не загружать страниц, которые он закрывает "
                     "для программ (имя программы для него — Morvane2)"));
  form->addRow(QStringLiteral("Начальный адрес:"), StartBox);
  form->addRow(QStringLiteral("Глубина ссылок:"), DepthBox);
  form->addRow(QStringLiteral("Страниц не больше:"), PagesBox);
  form->addRow(QStringLiteral("Загрузок сразу:"), JobsBox);
  form->addRow(QStringLiteral("С одного сервера сразу:"), PerHostBox);
  form->addRow(QStringLiteral("Пауза между запросами к серверу, мс:"), DelayBox);
  form->addRow(BelowPathBox);
  form->addRow(RobotsBox);
  SitemapsBox = new QCheckBox(QStringLiteral("И страницы из карт сайта (sitemap)"));
  SitemapsBox->setToolTip(QStringLiteral(
      "Обойти и страницы, которые сайт перечисляет в своих картах: в строках Sitemap файла "
      "robots.txt, а если их нет — в /sitemap.xml. Они идут как ссылки с первой страницы "
      "(глубина 1) и считаются в «Страниц не больше»."));
  form->addRow(SitemapsBox);
}

void TCrawlDialog::BuildControls() {
  auto* form = new QFormLayout;
  BuildSettings(form);

  StartButton = new QPushButton(QStringLiteral("Начать"));
  ContinueButton = new QPushButton(QStringLiteral("Продолжить"));
  ContinueButton->setEnabled(false);
  ContinueButton->setToolTip(QStringLiteral("Незавершённого обхода нет"));
  CancelButton = new QPushButton(QStringLiteral("Остановить"));
  SaveButton = new QPushButton(QStringLiteral("Сохранить…"));
  CancelButton->setEnabled(false);
  SaveButton->setEnabled(false);
  connect(StartButton, &QPushButton::clicked, this, &TCrawlDialog::StartCrawl);
  connect(ContinueButton, &QPushButton::clicked, this, &TCrawlDialog::ContinueCrawl);
  connect(CancelButton, &QPushButton::clicked, this, &TCrawlDialog::CancelCrawl);
  connect(SaveButton, &QPushButton::clicked, this, &TCrawlDialog::Save);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StartButton);
  buttons->addWidget(ContinueButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  buttons->addWidget(SaveButton);

  Progress = new QProgressBar;
  StatusLabel = new QLabel;
  StatusLabel->setWordWrap(true);
  PagesTable = new QTableWidget(0, ColumnCount);
  PagesTable->setHorizontalHeaderLabels(
      {QStringLiteral("Адрес"), QStringLiteral("Статус"), QStringLiteral("E-mail на странице"),
       QStringLiteral("Ссылок на странице")});
  const QString header_tips[] = {
      QStringLiteral("Адрес страницы, как обход его нашёл; двойной щелчок показывает её в "
                     "главном окне"),
      QStringLiteral("Ответ сервера, или почему страница не загружена"),
      QStringLiteral("Сколько e-mail нашлось на странице (вкладка Email)"),
      QStringLiteral("Сколько ссылок нашлось на странице (вкладка URL)")};
  for (int column = 0; column < ColumnCount; ++column)
    PagesTable->horizontalHeaderItem(column)->setToolTip(header_tips[column]);
  QHeaderView* header = PagesTable->horizontalHeader();
  header->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(EmailsColumn, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(LinksColumn, QHeaderView::ResizeToContents);
  header->resizeSection(StatusColumn, StatusColumnWidth);  // a reason reads whole in its tooltip
  PagesTable->setWordWrap(false);
  PagesTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  PagesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PagesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(PagesTable, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { ChoosePage(row); });
  EmailsBox = new QPlainTextEdit;
  LinksBox = new QPlainTextEdit;
  for (QPlainTextEdit* box : {EmailsBox, LinksBox}) {
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  auto* distinct = new QSplitter(Qt::Horizontal);
  distinct->addWidget(EmailsBox);
  distinct->addWidget(LinksBox);
  auto* parts = new QSplitter(Qt::Vertical);
  parts->addWidget(PagesTable);
  parts->addWidget(distinct);
  parts->setStretchFactor(0, 2);  // the pages first
  parts->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(Progress);
  layout->addWidget(StatusLabel);
  layout->addWidget(parts, 1);

  const std::pair<QWidget*, const char*> names[] = {
      {StartBox, "StartBox"},         {DepthBox, "DepthBox"},         {PagesBox, "PagesBox"},
      {JobsBox, "JobsBox"},           {PerHostBox, "PerHostBox"},     {DelayBox, "DelayBox"},
      {BelowPathBox, "BelowPathBox"}, {RobotsBox, "RobotsBox"},       {SitemapsBox, "SitemapsBox"},
      {StartButton, "StartButton"},   {ContinueButton, "ContinueButton"},
      {CancelButton, "CancelButton"}, {SaveButton, "SaveButton"},     {Progress, "Progress"},
      {StatusLabel, "StatusLabel"},   {PagesTable, "PagesTable"},     {EmailsBox, "EmailsBox"},
      {LinksBox, "LinksBox"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QLatin1String(name));
  EmailsBox->setPlaceholderText(QStringLiteral("Разные e-mail со всех страниц"));
  LinksBox->setPlaceholderText(QStringLiteral("Разные ссылки со всех страниц"));
}

TRunSettings TCrawlDialog::Settings(QString& problem) const {
  TRunSettings settings;
  if (fetch_) settings.fetch = fetch_(problem);
  settings.patterns = patterns_;
  settings.own_given = own_given_;
  settings.depth = DepthBox->value();
  settings.max_pages = static_cast<std::size_t>(PagesBox->value());
  settings.limits.jobs = JobsBox->value();
  settings.limits.per_host = PerHostBox->value();
  settings.limits.delay = std::chrono::milliseconds(DelayBox->value());
  settings.scope = BelowPathBox->isChecked() ? ScopeKind::Prefix : ScopeKind::Host;
  settings.ignore_robots = !RobotsBox->isChecked();
  settings.sitemaps = SitemapsBox->isChecked();
  settings.with_source = true;  // for the main window, through the spool
  settings.render = render_;
  if (settings.render && settings.render->tabs == 0)
    settings.render->tabs = static_cast<unsigned>(settings.limits.jobs);
  return settings;
}

void TCrawlDialog::StartCrawl() { Launch(false); }

void TCrawlDialog::ContinueCrawl() {
  if (runner_.Running() || !kept_) return;
  const std::optional<TKeptCrawl::TUnfinished> unfinished = kept_->Unfinished();
  if (!unfinished) return ShowContinue();
  SetControls(unfinished->start, unfinished->settings);
  Launch(true);
}

void TCrawlDialog::SetControls(const std::string& start, const TRunSettings& settings) {
  StartBox->setText(Utf8(start));
  DepthBox->setValue(settings.depth);
  PagesBox->setValue(static_cast<int>(std::min<std::size_t>(settings.max_pages, MostPages)));
  BelowPathBox->setChecked(settings.scope == ScopeKind::Prefix);
  RobotsBox->setChecked(!settings.ignore_robots);
  SitemapsBox->setChecked(settings.sitemaps);
}

namespace {

// Why a crawl could not be kept, in the dialog's words.
QString KeptFailureText(const ERunState& error, const TKeptCrawl& kept) {
  switch (error.Why()) {
    case ERunState::TWhy::InUse:
      return QStringLiteral("Незавершённый обход продолжается в другом окне");
    case ERunState::TWhy::OtherRun:
      return QStringLiteral("Незавершённый обход начат с другими настройками");
    case ERunState::TWhy::OutputChanged:
      return QStringLiteral("Записи незавершённого обхода в %1 изменены: продолжить его нельзя")
          .arg(Utf8(kept.RecordsPath()));
    case ERunState::TWhy::NotAState:
    case ERunState::TWhy::Damaged:
      return QStringLiteral("Файл незавершённого обхода %1 повреждён: продолжить его нельзя")
          .arg(Utf8(kept.StatePath()));
    case ERunState::TWhy::Unwritable:
      break;
  }
  return QStringLiteral("Не удалось сохранить обход в %1").arg(Utf8(kept.StatePath()));
}

}  // namespace

// A crawl with the settings shown: the kept one taken up again (resume), or
// a new one, kept where crawls are kept; one that cannot be kept goes on
// all the same, saying so, and one that cannot be taken up does not start.
void TCrawlDialog::Launch(bool resume) {
  if (runner_.Running()) return;
  const std::string start = StartBox->text().trimmed().toStdString();
  // The rule of every mode, told here before anything is asked.
  if (!LooksLikeAddress(AddressForRequest(start))) {
    StatusLabel->setText(QStringLiteral("Адрес не принят. ") + Utf8(AddressRefusedInRussian));
    return;
  }
  QString problem;
  TRunSettings settings = Settings(problem);
  if (!problem.isEmpty()) {
    StatusLabel->setText(problem);
    return;
  }
  QString kept_note;
  std::vector<TPageRecord> earlier;
  if (kept_) {
    try {
      if (resume) earlier = kept_->Records();
      kept_->Begin(start, settings, resume);
    } catch (const ERunState& error) {
      if (resume) {
        StatusLabel->setText(KeptFailureText(error, *kept_));
        return ShowContinue();
      }
      kept_note = KeptFailureText(error, *kept_) + QStringLiteral(": продолжить этот обход после остановки не выйдет. ");
    }
  }
  const std::size_t most = settings.max_pages;
  const bool started = runner_.Start(
      std::move(settings), start, [this](TPageRecord record) { ShowRecord(std::move(record)); },
      [this](const TRunProgress& progress) { ShowProgress(progress); }, [this] { FinishCrawl(); });
  if (!started) {
    if (kept_) kept_->End();
    return;
  }
  started_from_ = start;
  cancelled_ = false;
  records_.clear();
  sources_.clear();
  spool_ = std::make_unique<TSourceSpool>();
  emails_seen_.clear();
  links_seen_.clear();
  PagesTable->setRowCount(0);
  EmailsBox->clear();
  LinksBox->clear();
  // The pages of the crawl's earlier part, as they were shown then.
  for (TPageRecord& record : earlier) ShowRecord(std::move(record));
  Progress->setRange(0, static_cast<int>(std::min<std::size_t>(most, MostPages)));
  Progress->setValue(static_cast<int>(records_.size()));
  StatusLabel->setText(kept_note + (resume ? QStringLiteral("Обход продолжается…") : QStringLiteral("Идёт обход…")));
  ShowRunning(true);
}

void TCrawlDialog::KeepCrawlsIn(const std::string& folder) {
  kept_ = folder.empty() ? nullptr : std::make_unique<TKeptCrawl>(folder);
  ShowContinue();
}

void TCrawlDialog::ShowContinue() {
  const std::optional<TKeptCrawl::TUnfinished> unfinished =
      kept_ && !runner_.Running() ? kept_->Unfinished() : std::nullopt;
  ContinueButton->setEnabled(unfinished.has_value());
  ContinueButton->setToolTip(
      unfinished ? QStringLiteral("Продолжить незавершённый обход с %1 (в нём страниц: %2) с того места, где он "
                                  "остановился: загруженные страницы не загружаются снова")
                       .arg(Utf8(unfinished->start))
                       .arg(unfinished->records)
                 : QStringLiteral("Незавершённого обхода нет"));
  StartButton->setToolTip(unfinished ? QStringLiteral("Начать новый обход; незавершённый будет забыт")
                                     : QString());
}

// The settings and Start wait while a crawl runs; Stop is for then only.
void TCrawlDialog::ShowRunning(bool running) {
  for (QWidget* input : std::initializer_list<QWidget*>{StartBox, DepthBox, PagesBox, JobsBox,
                                                        PerHostBox, DelayBox, BelowPathBox,
                                                        RobotsBox, SitemapsBox, StartButton})
    input->setEnabled(!running);
  CancelButton->setEnabled(running);
  if (running)
    ContinueButton->setEnabled(false);
  else
    ShowContinue();
}

void TCrawlDialog::CancelCrawl() {
  if (!runner_.Running()) return;
  cancelled_ = true;
  runner_.Cancel();
  CancelButton->setEnabled(false);
  StatusLabel->setText(QStringLiteral("Обход останавливается: загрузки прерываются, "
                                      "загруженные страницы ещё просматриваются…"));
}

void TCrawlDialog::ShowRecord(TPageRecord record) {
  if (NeverRequested(record)) return;
  const int row = PagesTable->rowCount();
  PagesTable->insertRow(row);
  const bool failed = record.Failed();
  const QString why = Utf8(ReasonInRussian(record, TRunSettings().fetch));
  QString status = record.status ? QString::number(*record.status) : QStringLiteral("—");
  if (failed)
    status = why;
  else if (record.partial)
    status += QStringLiteral(" (получена не полностью)");
  const QString cells[] = {Utf8(record.address), status,
                           failed ? QString() : QString::number(record.email.size()),
                           failed ? QString() : QString::number(record.url.size())};
  for (int column = 0; column < ColumnCount; ++column)
    PagesTable->setItem(row, column, new QTableWidgetItem(cells[column]));
  if (failed || record.partial) PagesTable->item(row, StatusColumn)->setToolTip(why);
  AddDistinct(record.email, emails_seen_, EmailsBox);
  AddDistinct(record.url, links_seen_, LinksBox);
  sources_.push_back(record.source && spool_ ? spool_->Keep(*record.source) : std::nullopt);
  record.source.reset();
  records_.push_back(std::move(record));
  SaveButton->setEnabled(true);
}

// insert().second is true only for a value not met before, so the box lists values in the order
// they first appear: a, b, a adds a and b. seen spans all pages of the crawl.
void TCrawlDialog::AddDistinct(const std::vector<std::string>& values,
                               std::unordered_set<std::string>& seen, QPlainTextEdit* box) {
  for (const std::string& value : values)
    if (seen.insert(value).second) box->appendPlainText(Utf8(value));
}

void TCrawlDialog::ShowProgress(const TRunProgress& progress) {
  Progress->setMaximum(
      std::max<int>(Progress->maximum(), static_cast<int>(progress.done + progress.queued)));
  Progress->setValue(static_cast<int>(progress.done));
  if (cancelled_) return;
  StatusLabel->setText(QStringLiteral("Идёт обход: загружено страниц %1 (с ошибкой %2), "
                                      "ждут загрузки %3")
                           .arg(progress.done)
                           .arg(progress.failed)
                           .arg(progress.queued));
}

// What the table holds: pages grabbed, of them failed, and what they gave.
QString TCrawlDialog::Counts() const {
  std::size_t failed = 0;
  for (const TPageRecord& record : records_) failed += record.Failed();
  return QStringLiteral("страниц в таблице %1, из них не загружено %2; разных e-mail %3, "
                        "разных ссылок %4")
      .arg(records_.size())
      .arg(failed)
      .arg(emails_seen_.size())
      .arg(links_seen_.size());
}

void TCrawlDialog::FinishCrawl() {
  if (kept_) kept_->End();
  if (!cancelled_) {
    Progress->setMaximum(std::max<int>(1, static_cast<int>(records_.size())));
    Progress->setValue(Progress->maximum());
  }
  StatusLabel->setText((cancelled_ ? QStringLiteral("Обход остановлен: ")
                                   : QStringLiteral("Обход окончен: ")) +
                       Counts());
  ShowRunning(false);
  emit CrawlFinished();
}

void TCrawlDialog::ChoosePage(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= records_.size()) return;
  const std::optional<TSourceSpool::TKept>& kept = sources_[static_cast<std::size_t>(row)];
  std::shared_ptr<const std::string> source = kept && spool_ ? spool_->Read(*kept) : nullptr;
  emit PageChosen(records_[static_cast<std::size_t>(row)], std::move(source));
}

QString TCrawlDialog::SuggestedFileName(RecordFormat format) const {
  const std::string start = started_from_.empty() ? StartBox->text().toStdString() : started_from_;
  return Utf8(SuggestedRecordFileName(AddressForRequest(start), TWallClock::now(), format));
}

void TCrawlDialog::Save() {
  QString filter = JsonLinesFilter;
  const QString suggested =
      QDir::home().filePath(SuggestedFileName(RecordFormat::JsonLines));
  const QString path = choose_path_(this, suggested, &filter);
  if (!path.isEmpty()) SaveRecords(path, filter);
}

bool TCrawlDialog::SaveRecords(const QString& path, const QString& format_filter) {
  const TRecordFile file = RecordFileFor(
      path.toStdString(), format_filter == CsvFilter ? RecordFormat::Csv : RecordFormat::JsonLines);
  const bool csv = file.format == RecordFormat::Csv;
  const QString target = Utf8(file.path);
  const QString failure = WriteWholeFile(target, [this, csv](std::ostream& out) {
    if (csv) out << CsvHeader();
    for (const TPageRecord& record : records_) out << (csv ? CsvRows(record) : JsonLine(record));
  });
  StatusLabel->setText(failure.isEmpty()
                           ? QStringLiteral("Сохранено в %1 (%2)")
                                 .arg(target, csv ? QStringLiteral("CSV") : QStringLiteral("JSON Lines"))
                           : failure);
  return failure.isEmpty();
}

// QDialog::closeEvent calls reject() on a visible dialog, so Abandon runs twice on this path and
// must bear repeating.
void TCrawlDialog::closeEvent(QCloseEvent* event) {
  runner_.Abandon();
  QDialog::closeEvent(event);
}

// Escape closes the dialog (done() deletes it where it is to go on close),
// and with it the crawl.
void TCrawlDialog::reject() {
  runner_.Abandon();
  QDialog::reject();
}

}  // namespace morvane
