// TForm1, the program's one window: the address box, Start and «Обойти
// сайт…», the status line under them, the pattern boxes, the seven result
// tabs, the banner and the link labels.
//
// The window may grow beyond its design size: a third of the width goes to
// the address and pattern boxes, the rest and all the height to the result
// tabs. A right-click on a result box saves it, Ctrl+S saves all seven,
// Ctrl+F finds in the box in front, and a double-click on a result line
// finds it in the Source tab. The boxes are read-only; a copy gives exactly
// the part of the text selected.
//
// The window only shows and forwards. Start (or Enter in the address, own
// pattern or group box) hands a snapshot of the inputs to a Start request on
// a thread of its own (see StartRunner.h); the request calls this window's
// TRequestView side back on the window's thread, so every control is touched
// on that thread only. While it runs, Start reads Стоп and lets it go, the
// cursor is busy and the status line counts the bytes received; after it,
// the status line says in Russian what came (StatusLine.h). «Обойти сайт…»
// opens the crawl (CrawlDialog.h); «Настройки…» in the address box's menu
// (SettingsDialog.h, also Ctrl+,) sets what every download of Start and of
// the crawl dialog takes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/page/RequestRecord.h"
#include "app/fetch/RequestSettings.h"
#include "app/page/StartRequest.h"
#include "app/page/StatusLine.h"
#include "app/crawl/Record.h"
#include "ui/ErrorMark.h"
#include "ui/OpenInBrowser.h"
#include "ui/SourceFind.h"
#include "ui/StartRunner.h"
#include "ui/WindowMemory.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QGraphicsOpacityEffect;
class QTimer;
class QGroupBox;
class QLabel;
class QMenu;
class QLineEdit;
class QTabWidget;
class QStringListModel;
class QToolButton;

namespace morvane {

class TClickLabel;
class TCrawlDialog;
class TFindBar;
class TSettingsDialog;
class TPageMemo;
class TResultBox;
class TWholeSpinBox;

class TForm1 : public QWidget, public TRequestView {
  Q_OBJECT

 public:
  // The window's caption, exactly as the program has always shown it.
  static inline const QString Caption =
      QStringLiteral("Morvane2 - Парсинг страниц - Coded by Quillet - 08.10.2009");
  // The client area in pixels as the form was drawn, and the least it may
  // be: every control stands where it was drawn, and room beyond this size
  // goes to the result tabs.
  static constexpr int ClientWidth = 877;
  static constexpr int ClientHeight = 449;  // 433 as drawn, and the status line's row
  // Of the width beyond ClientWidth, the share of the address and pattern
  // boxes; the result tabs take the rest.
  static constexpr int LeftShareDivisor = 3;

  // Builds every control, fits the font, centres the window at its last
  // size and runs FormCreate. The object is named "Form1". The addresses
  // that brought a page and the window's size are kept in the settings file
  // memory_file ("" keeps them for this window only; see WindowMemory.h).
  explicit TForm1(const QString& memory_file = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Picks the file to save into, given the dialog's caption and the path it
  // suggests; "" when the person gives up. A modal file dialog unless set.
  using TSavePathChooser = std::function<QString(const QString& caption, const QString& suggested)>;
  void SetSavePathChooser(TSavePathChooser chooser) { choose_save_path_ = std::move(chooser); }

  // The own pattern's whole-search bound in requests and crawls from now on
  // (DefaultOwnStepLimit unless set; 0 = none): its failure, error 1019, is
  // shown as any failure of the pattern.
  void SetOwnStepLimit(std::int64_t steps) { own_step_limit_ = steps; }
  // Where the crawl dialog keeps its crawls, so that one stopped can be
  // taken up again («Продолжить»); "" (the default) keeps none.
  void SetDataFolder(const QString& folder) { data_folder_ = folder; }

  // Whether a Start request is running (Start is disabled meanwhile).
  bool RequestRunning() const { return runner_.Running(); }
  // Whether a request closing the window let go of is still winding down.
  bool RequestWindingDown() const { return runner_.ThreadAlive() && !runner_.Running(); }
  // The «Обойти сайт…» dialog opened last, while it is open.
  TCrawlDialog* CrawlDialog() const;
  // «Настройки», while it is open.
  TSettingsDialog* SettingsDialog() const;
  // The settings every download takes now.
  const TRequestSettings& RequestSettings() const { return requests_->Settings(); }
  // What the last click on the banner or a link label started.
  const TBrowserStart& LastBrowserStart() const { return last_browser_start_; }

  // TRequestView, on the window's thread. The request's texts are UTF-8.
  std::string AddressText() override;
  std::string PatternText(int edit) override;
  std::string GroupNumberText() override;
  std::string CharsetChoice() override { return charset_choice_; }
  void SetResultText(int box, std::string_view utf8) override;
  void SetSourceText(std::shared_ptr<const std::string> utf8) override;
  void SetResultList(int box, std::vector<std::string> list) override;
  void SetPageText(TPageBytes bytes, std::string_view content_type) override;
  TPageBytes PageText() override;
  std::string PageContentType() override;
  void ShowPageCharset(std::string_view charset) override;
  void ShowPageFacts(const TPageFacts& facts) override;
  void SetStartEnabled(bool enabled) override;
  void ClearReasons() override;
  void ShowOwnPatternError(const TOwnPatternError& error) override;
  void ShowAddressRefused(std::string_view reason) override;
  void ShowDownloadError(const TReason& reason) override;

  // What the boxes hold and what the last request said of its page.
  const TRequestRecorder& Record() const { return record_; }

  // What the note at the end of the status line says of a save or a find;
  // its tooltip says more. It fades after NoteShownMs.
  static inline const QString SavedNote = QStringLiteral("Сохранено");
  static inline const QString NotSavedNote = QStringLiteral("Не сохранено");
  static inline const QString WrappedNote = QStringLiteral("С начала");
  static inline const QString MissingNote = QStringLiteral("Не найдено");
  static inline const QString SourceFillingNote = QStringLiteral("Подождите");
  static constexpr int NoteShownMs = 4000;
  static constexpr int NoteFadeMs = 600;

 public slots:
  // Start (and Enter in Edit1): runs one request off the window's thread,
  // finding the page's character set anew. Does nothing while a request runs.
  void SpeedButton1Click();
  // Stop, which the Start button reads while a request runs: the request is
  // let go, and the boxes keep what they hold.
  void StopRequest();
  // The Source tab's "Кодировка": the page in Memo1 searched again in this
  // set ("" = Auto). Does nothing while a request runs or before a page came.
  void ChooseCharset(const std::string& charset);
  // «Сохранить как…» of a result box (1 to 7): its text exactly as the
  // request gave it, as UTF-8 with its own line ends.
  void SaveBox(int box);
  // Ctrl+S: the seven boxes as they stand, with what the last request said
  // of its page, as one JSON object with the keys of morvane2-grab --json.
  void SaveAll();
  // A double-click on a line of a result box (1 to 6): the Source tab comes
  // to the front with the line's text selected where the source first
  // holds it, or next holds it when the same line is asked again.
  void FindInSource(int box, int line, const QString& text);
  // Ctrl+F: the find bar of the box in front.
  void OpenFindBar();
  // A page of a crawl, shown as if a Start request had brought it: its
  // results in the boxes, its source where the crawl kept it, and what its
  // download said in the status line.
  void ShowCrawledPage(const TPageRecord& record, std::shared_ptr<const std::string> source);

 signals:
  // A result box has been given its text (it may still be filling).
  void ResultShown(int box);
  // A Start request has ended (or was stopped) and Start is back.
  void RequestFinished();

 protected:
  // Closing during a request cancels its download and lets it go; the
  // window is left as after a request, should it be shown again.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The banner is drawn for the screen the window is on, and again when it
  // moves to another.
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildAddressRow();
  void BuildRenderChoice();
  // The render settings when «Выполнять скрипты страницы» is on and a
  // browser was found, with the tabs given (0 = as the run's jobs).
  std::optional<TRenderSettings> RenderChoice(unsigned tabs) const;
  void BuildPatternGroup();
  void BuildResultTabs();
  void BuildCharsetMenu();
  void BuildSaveActions();
  void BuildAddressCompletion();
  void ComeBackAtLastSize();
  void PlaceForSize(QSize size);
  void BuildLinks();
  void BuildSettingsShortcut();
  void SetTabOrder();
  void FitFont();
  void FormCreate();
  void OpenLink(std::string_view address);
  void ShowAddressMenu(const QPoint& at);
  void OpenCrawlDialog();
  void OpenSettings();
  void TakeSettings(const TRequestSettings& settings);
  void ShowProgress(std::uint64_t bytes);
  void RunRequest(TRunKind kind);
  void FinishRequest();
  void ShowEarlierPageLooks();
  void BringToFront(int box);
  void ShowRunning(bool running);
  void SetBusy(bool busy);
  void SaveFile(const QString& caption, const QString& name,
                const std::function<void(std::ostream&)>& write);
  void ShowNote(const QString& text, const QString& tip, bool failure = false);
  void ClearNote();
  void ShowStatus(const TStatusLine& status);

  TClickLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  TClickLabel* Label8 = nullptr;
  TClickLabel* Label9 = nullptr;
  TClickLabel* Label10 = nullptr;
  TClickLabel* Label11 = nullptr;
  TClickLabel* Label12 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QLineEdit* Edit7 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* CrawlButton = nullptr;     // «Обойти сайт…», beside Start
  QToolButton* SettingsButton = nullptr;  // «Настройки…», beside it
  QLabel* StatusLine = nullptr;        // under the address: what the last request came to
  TPageMemo* Memo1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TWholeSpinBox* SpinEdit1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  std::array<TResultBox*, SourceBox> RichEdits{};  // RichEdit1..RichEdit7
  std::array<TFindBar*, SourceBox> FindBars{};     // under each of them
  QLabel* NoteLabel = nullptr;                     // at the status line's end: a save, a find
  // «Выполнять скрипты страницы», over the banner's foot above Start; greyed
  // where no browser can be found.
  QCheckBox* RenderBox = nullptr;
  QMenu* CharsetMenu = nullptr;                    // "Кодировка", in the Source box's menu
  QActionGroup* CharsetChoices = nullptr;
  QActionGroup* SaveActions = nullptr;          // in every box's menu; off while a request runs
  QStringListModel* RecentAddresses = nullptr;  // Edit1 completes from them
  QTimer* NoteTimer = nullptr;                  // until the note fades
  QGraphicsOpacityEffect* NoteFade = nullptr;

  TErrorMark address_mark_{nullptr};
  TErrorMark own_pattern_mark_{nullptr};
  TBrowserStart last_browser_start_;
  QPointer<TCrawlDialog> crawl_dialog_;
  QPointer<TSettingsDialog> settings_dialog_;
  // Shared with the crawl dialogs, which may outlive the window's members.
  std::shared_ptr<TWindowRequests> requests_ = std::make_shared<TWindowRequests>();
  std::string charset_choice_;  // "" = Auto
  bool page_rendered_ = false;  // the page in Memo1 went through the browser
  TRequestRecorder record_;
  TWindowMemory memory_;
  QString data_folder_;  // what the window keeps beside its settings; "" = nothing
  QString request_address_;  // of the running Start request; "" for another run
  TSourceFind source_find_;
  TFetchSettings fetch_bounds_;  // the bounds of the window's downloads
  TStatusLine shown_status_;     // what the status line says, before it is elided
  // A control that takes room beyond the design size, and where it was drawn.
  struct TStretch {
    QWidget* control;
    QRect drawn;
    bool widens;  // by the left column's share; else moves right by it
  };
  std::vector<TStretch> stretches_;
  TSavePathChooser choose_save_path_;
  QString save_folder_;  // where the last file was saved
  bool busy_ = false;
  std::int64_t own_step_limit_ = DefaultOwnStepLimit;
  bool watching_screen_ = false;
  TStartRunner runner_;  // last: its thread goes before the controls do
};

}  // namespace morvane
