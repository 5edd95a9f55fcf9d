#include "ui/CrawlDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/WholeFile.h"

namespace morvane {

namespace {

// The columns of the pages table.
enum Column { AddressColumn, StatusColumn, EmailsColumn, LinksColumn, ColumnCount };

QSpinBox* NumberBox(int lowest, int highest, int value) {
  auto* box = new QSpinBox;
  box->setRange(lowest, highest);
  box->setValue(value);
  return box;
}

QString StatusCell(const TPageRecord& record) {
  if (record.Failed()) return Utf8(*record.reason);
  QString cell = record.status ? QString::number(*record.status) : QStringLiteral("—");
  if (record.partial) cell += QStringLiteral(" (не полностью)");
  return cell;
}

QString ChooseByDialog(QWidget* parent, QString* filter) {
  return QFileDialog::getSaveFileName(
      parent, QStringLiteral("Сохранить обход"), QString(),
      TCrawlDialog::JsonLinesFilter + QStringLiteral(";;") + TCrawlDialog::CsvFilter, filter);
}

}  // namespace

TCrawlDialog::TCrawlDialog(std::string start, TExtractionPatterns patterns, bool own_given,
                           std::optional<TRenderSettings> render, QWidget* parent)
    : QDialog(parent),
      start_(std::move(start)),
      patterns_(std::move(patterns)),
      own_given_(own_given),
      render_(std::move(render)),
      choose_path_(ChooseByDialog),
      runner_(this) {
  setObjectName(QStringLiteral("CrawlDialog"));
  setWindowTitle(render_ ? QStringLiteral("Обход сайта со скриптами страниц: %1").arg(Utf8(start_))
                         : QStringLiteral("Обход сайта: %1").arg(Utf8(start_)));
  BuildControls();
  resize(760, 520);
}

TCrawlDialog::~TCrawlDialog() { runner_.Abandon(); }

void TCrawlDialog::BuildControls() {
  const TRunSettings defaults;
  DepthBox = NumberBox(0, 100, defaults.depth);
  PagesBox = NumberBox(1, 1'000'000, static_cast<int>(defaults.max_pages));
  JobsBox = NumberBox(1, 256, static_cast<int>(defaults.limits.jobs));
  BelowPathBox = new QCheckBox(QStringLiteral("Только страницы ниже этого пути"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Глубина ссылок:"), DepthBox);
  form->addRow(QStringLiteral("Страниц не больше:"), PagesBox);
  form->addRow(QStringLiteral("Загрузок сразу:"), JobsBox);
  form->addRow(BelowPathBox);

  StartButton = new QPushButton(QStringLiteral("Начать"));
  CancelButton = new QPushButton(QStringLiteral("Отмена"));
  SaveButton = new QPushButton(QStringLiteral("Сохранить…"));
  CancelButton->setEnabled(false);
  SaveButton->setEnabled(false);
  connect(StartButton, &QPushButton::clicked, this, &TCrawlDialog::StartCrawl);
  connect(CancelButton, &QPushButton::clicked, this, &TCrawlDialog::CancelCrawl);
  connect(SaveButton, &QPushButton::clicked, this, &TCrawlDialog::Save);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StartButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  buttons->addWidget(SaveButton);

  Progress = new QProgressBar;
  StatusLabel = new QLabel;
  PagesTable = new QTableWidget(0, ColumnCount);
  PagesTable->setHorizontalHeaderLabels({QStringLiteral("Адрес"), QStringLiteral("Статус"),
                                         QStringLiteral("E-mail"), QStringLiteral("Ссылок")});
  PagesTable->horizontalHeader()->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
  PagesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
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

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(Progress);
  layout->addWidget(StatusLabel);
  layout->addWidget(parts, 1);

  const std::pair<QWidget*, const char*> names[] = {
      {DepthBox, "DepthBox"},         {PagesBox, "PagesBox"},       {JobsBox, "JobsBox"},
      {BelowPathBox, "BelowPathBox"}, {StartButton, "StartButton"}, {CancelButton, "CancelButton"},
      {SaveButton, "SaveButton"},     {Progress, "Progress"},       {StatusLabel, "StatusLabel"},
      {PagesTable, "PagesTable"},     {EmailsBox, "EmailsBox"},     {LinksBox, "LinksBox"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QLatin1String(name));
  EmailsBox->setPlaceholderText(QStringLiteral("E-mail со всех страниц"));
  LinksBox->setPlaceholderText(QStringLiteral("Ссылки со всех страниц"));
}

TRunSettings TCrawlDialog::Settings() const {
  TRunSettings settings;
  settings.patterns = patterns_;
  settings.own_given = own_given_;
  settings.depth = DepthBox->value();
  settings.max_pages = static_cast<std::size_t>(PagesBox->value());
  settings.limits.jobs = JobsBox->value();
  settings.scope = BelowPathBox->isChecked() ? ScopeKind::Prefix : ScopeKind::Host;
  settings.render = render_;
  if (settings.render && settings.render->tabs == 0)
    settings.render->tabs = static_cast<unsigned>(settings.limits.jobs);
  return settings;
}

void TCrawlDialog::StartCrawl() {
  const TRunSettings settings = Settings();
  const bool started = runner_.Start(
      settings, start_, [this](TPageRecord record) { ShowRecord(std::move(record)); },
      [this](const TRunProgress& progress) { ShowProgress(progress); }, [this] { FinishCrawl(); });
  if (!started) return;
  records_.clear();
  emails_seen_.clear();
  links_seen_.clear();
  PagesTable->setRowCount(0);
  EmailsBox->clear();
  LinksBox->clear();
  Progress->setRange(0, static_cast<int>(settings.max_pages));
  Progress->setValue(0);
  StatusLabel->setText(QStringLiteral("Идёт обход…"));
  ShowRunning(true);
}

// The settings and Start wait while a crawl runs; Cancel is for then only.
void TCrawlDialog::ShowRunning(bool running) {
  for (QWidget* input :
       std::initializer_list<QWidget*>{DepthBox, PagesBox, JobsBox, BelowPathBox, StartButton})
    input->setEnabled(!running);
  CancelButton->setEnabled(running);
}

void TCrawlDialog::CancelCrawl() {
  runner_.Cancel();
  CancelButton->setEnabled(false);
  StatusLabel->setText(QStringLiteral("Обход прерывается…"));
}

void TCrawlDialog::ShowRecord(TPageRecord record) {
  const int row = PagesTable->rowCount();
  PagesTable->insertRow(row);
  const QString cells[] = {Utf8(record.address), StatusCell(record),
                           QString::number(record.email.size()),
                           QString::number(record.links.size())};
  for (int column = 0; column < ColumnCount; ++column)
    PagesTable->setItem(row, column, new QTableWidgetItem(cells[column]));
  if (record.Failed()) PagesTable->item(row, StatusColumn)->setToolTip(Utf8(*record.reason));
  AddDistinct(record.email, emails_seen_, EmailsBox);
  AddDistinct(record.url, links_seen_, LinksBox);
  record.source.reset();
  records_.push_back(std::move(record));
  SaveButton->setEnabled(true);
}

void TCrawlDialog::AddDistinct(const std::vector<std::string>& values,
                               std::unordered_set<std::string>& seen, QPlainTextEdit* box) {
  for (const std::string& value : values)
    if (seen.insert(value).second) box->appendPlainText(Utf8(value));
}

void TCrawlDialog::ShowProgress(const TRunProgress& progress) {
  Progress->setMaximum(
      std::max<int>(Progress->maximum(), static_cast<int>(progress.done + progress.queued)));
  Progress->setValue(static_cast<int>(progress.done));
  StatusLabel->setText(QStringLiteral("Готово %1, в очереди %2, с ошибкой %3")
                           .arg(progress.done)
                           .arg(progress.queued)
                           .arg(progress.failed));
}

void TCrawlDialog::FinishCrawl() {
  Progress->setMaximum(std::max<int>(1, static_cast<int>(records_.size())));
  Progress->setValue(Progress->maximum());
  std::size_t failed = 0;
  for (const TPageRecord& record : records_) failed += record.Failed();
  StatusLabel->setText(QStringLiteral("Обход окончен: страниц %1, с ошибкой %2, e-mail %3, "
                                      "ссылок %4")
                           .arg(records_.size())
                           .arg(failed)
                           .arg(emails_seen_.size())
                           .arg(links_seen_.size()));
  ShowRunning(false);
  emit CrawlFinished();
}

void TCrawlDialog::Save() {
  QString filter = JsonLinesFilter;
  const QString path = choose_path_(this, &filter);
  if (!path.isEmpty()) SaveRecords(path, filter);
}

bool TCrawlDialog::SaveRecords(const QString& path, const QString& format_filter) {
  const bool csv = format_filter == CsvFilter;
  const QString failure = WriteWholeFile(path, [this, csv](std::ostream& out) {
    if (csv) out << CsvHeader();
    for (const TPageRecord& record : records_) out << (csv ? CsvRows(record) : JsonLine(record));
  });
  StatusLabel->setText(failure.isEmpty()
                           ? QStringLiteral("Сохранено: %1").arg(path)
                           : QStringLiteral("Не удалось сохранить %1: %2").arg(path, failure));
  return failure.isEmpty();
}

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
