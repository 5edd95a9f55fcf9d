// «Обойти сайт…»: a site crawled page by page from a start address of its
// own (the address box's when it opens), with the window's patterns, off the
// window's thread. The person sets the depth, the pages, the downloads at
// once in all and to one host, the pause between two requests to a host,
// the scope and whether robots.txt is obeyed; each setting's tooltip says
// what it means. The dialog shows each page as it finishes (address, status
// or why it failed, the e-mails and links it holds), the distinct e-mails
// and links over all pages, and saves the records as CSV or JSON Lines, as
// morvane2-grab --crawl writes them, in the form the typed file name asks
// for. A double-click on a page shows its results in the main window. Stop
// ends the crawl; closing the dialog does too. Where the window keeps its
// crawls, one that was stopped (or cut short by a crash) is offered again:
// «Продолжить» takes it up where it stopped, its pages so far shown first.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/crawl/KeptRun.h"
#include "app/crawl/RecordFile.h"
#include "app/crawl/Run.h"
#include "app/crawl/SourceSpool.h"
#include "ui/CrawlRunner.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace morvane {

class TCrawlDialog : public QDialog {
  Q_OBJECT

 public:
  // The path a save goes to, asked of the person given the name suggested;
  // "" when they cancel. The filter chosen comes back in format_filter.
  // Tests put their own in place of the file dialog.
  using TPathChooser =
      std::function<QString(QWidget* parent, const QString& suggested, QString* format_filter)>;
  static inline const QString JsonLinesFilter = QStringLiteral("JSON Lines (*.jsonl)");
  static inline const QString CsvFilter = QStringLiteral("CSV (*.csv)");

  // The window's download settings as they stand when a crawl starts, or
  // with problem set, why none can start (a cookie file that cannot be read).
  using TFetchSettingsSource = std::function<TFetchSettings(QString& problem)>;

  // patterns and own_given as the window holds them when the dialog opens;
  // start fills the start address box; render when its pages go through the
  // browser (tabs 0: one for each of its downloads at once); fetch asked at
  // every start (null: the defaults).
  TCrawlDialog(std::string start, TExtractionPatterns patterns, bool own_given,
               std::optional<TRenderSettings> render = std::nullopt,
               TFetchSettingsSource fetch = nullptr, QWidget* parent = nullptr);
  ~TCrawlDialog() override;

  // Crawls are kept in folder, so that one stopped can be taken up again;
  // without it (the default) nothing is kept.
  void KeepCrawlsIn(const std::string& folder);

  bool Running() const { return runner_.Running(); }
  // The pages shown, in the table's order: those grabbed or failed, and a
  // start that robots.txt closes.
  const std::vector<TPageRecord>& Records() const { return records_; }
  void SetPathChooser(TPathChooser chooser) { choose_path_ = std::move(chooser); }

  // Writes the records so far into path, in the form its extension asks for
  // (or the filter's, whose extension is added when path has none); false,
  // with the reason shown in the dialog, when the file cannot be written.
  bool SaveRecords(const QString& path, const QString& format_filter);
  // The file name a save suggests: the start's host and today's date.
  QString SuggestedFileName(RecordFormat format) const;

 public slots:
  void StartCrawl();
  // The crawl kept and not finished, taken up again with its settings.
  void ContinueCrawl();
  void CancelCrawl();
  void Save();
  // The page of the table's row, for the main window to show.
  void ChoosePage(int row);

 signals:
  void CrawlFinished();
  // A page to show in the main window: its record and its source, where the
  // crawl kept it (empty otherwise).
  void PageChosen(const TPageRecord& record, std::shared_ptr<const std::string> source);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void BuildSettings(QFormLayout* form);
  TRunSettings Settings(QString& problem) const;
  void ShowRecord(TPageRecord record);
  void ShowProgress(const TRunProgress& progress);
  void FinishCrawl();
  void ShowRunning(bool running);
  void Launch(bool resume);
  // «Продолжить» as the crawl kept allows it.
  void ShowContinue();
  void SetControls(const std::string& start, const TRunSettings& settings);
  QString Counts() const;
  void AddDistinct(const std::vector<std::string>& values, std::unordered_set<std::string>& seen,
                   QPlainTextEdit* box);

  TExtractionPatterns patterns_;
  bool own_given_;
  std::string started_from_;  // the start address of the crawl shown
  bool cancelled_ = false;
  std::optional<TRenderSettings> render_;
  TFetchSettingsSource fetch_;
  TPathChooser choose_path_;

  QLineEdit* StartBox = nullptr;
  QSpinBox* DepthBox = nullptr;
  QSpinBox* PagesBox = nullptr;
  QSpinBox* JobsBox = nullptr;
  QSpinBox* PerHostBox = nullptr;
  QSpinBox* DelayBox = nullptr;
  QCheckBox* BelowPathBox = nullptr;
  QCheckBox* RobotsBox = nullptr;
  QCheckBox* SitemapsBox = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* ContinueButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* StatusLabel = nullptr;
  QTableWidget* PagesTable = nullptr;
  QPlainTextEdit* EmailsBox = nullptr;
  QPlainTextEdit* LinksBox = nullptr;

  std::vector<TPageRecord> records_;  // without their sources, which the spool keeps
  std::vector<std::optional<TSourceSpool::TKept>> sources_;  // by record
  std::unique_ptr<TSourceSpool> spool_;  // of the crawl shown
  std::unordered_set<std::string> emails_seen_, links_seen_;
  std::unique_ptr<TKeptCrawl> kept_;  // where crawls are kept, if anywhere
  TCrawlRunner runner_;  // last: its thread goes before the controls and the kept crawl do
};

}  // namespace morvane
