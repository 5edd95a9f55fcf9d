// "Обойти сайт…": the site of the address crawled page by page, with the
// window's patterns, off the window's thread. The dialog shows each page as
// it finishes (address, status, e-mails and links found), the distinct
// e-mails and links over all pages, and saves the records as CSV or JSON
// Lines, as morvane2-grab --crawl writes them. Closing it cancels the crawl.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/crawl/Run.h"
#include "ui/CrawlRunner.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace morvane {

class TCrawlDialog : public QDialog {
  Q_OBJECT

 public:
  // The path a save goes to, asked of the person; "" when they cancel.
  // Tests put their own in place of the file dialog.
  using TPathChooser = std::function<QString(QWidget* parent, QString* format_filter)>;
  static inline const QString JsonLinesFilter = QStringLiteral("JSON Lines (*.jsonl)");
  static inline const QString CsvFilter = QStringLiteral("CSV (*.csv)");

  // patterns and own_given as the window holds them when the dialog opens;
  // render when its pages go through the browser (tabs 0: one for each of
  // its downloads at once).
  TCrawlDialog(std::string start, TExtractionPatterns patterns, bool own_given,
               std::optional<TRenderSettings> render = std::nullopt, QWidget* parent = nullptr);
  ~TCrawlDialog() override;

  bool Running() const { return runner_.Running(); }
  const std::vector<TPageRecord>& Records() const { return records_; }
  void SetPathChooser(TPathChooser chooser) { choose_path_ = std::move(chooser); }

  // Writes the records so far in the format of the filter; false, with the
  // reason shown in the dialog, when the file cannot be written.
  bool SaveRecords(const QString& path, const QString& format_filter);

 public slots:
  void StartCrawl();
  void CancelCrawl();
  void Save();

 signals:
  void CrawlFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  TRunSettings Settings() const;
  void ShowRecord(TPageRecord record);
  void ShowProgress(const TRunProgress& progress);
  void FinishCrawl();
  void ShowRunning(bool running);
  void AddDistinct(const std::vector<std::string>& values, std::unordered_set<std::string>& seen,
                   QPlainTextEdit* box);

  std::string start_;
  TExtractionPatterns patterns_;
  bool own_given_;
  std::optional<TRenderSettings> render_;
  TPathChooser choose_path_;

  QSpinBox* DepthBox = nullptr;
  QSpinBox* PagesBox = nullptr;
  QSpinBox* JobsBox = nullptr;
  QCheckBox* BelowPathBox = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* StatusLabel = nullptr;
  QTableWidget* PagesTable = nullptr;
  QPlainTextEdit* EmailsBox = nullptr;
  QPlainTextEdit* LinksBox = nullptr;

  std::vector<TPageRecord> records_;  // without their sources
  std::unordered_set<std::string> emails_seen_, links_seen_;
  TCrawlRunner runner_;  // last: its thread goes before the controls do
};

}  // namespace morvane
