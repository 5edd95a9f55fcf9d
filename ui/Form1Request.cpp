// TForm1's side of the Start request: the inputs it offers, the results it
// shows, and the request's start and end on the window's thread.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolButton>

#include "app/text/Charset.h"
#include "app/main.h"
#include "ui/Form1.h"
#include "ui/PageMemo.h"
#include "ui/QtText.h"
#include "ui/ResultBox.h"
#include "ui/SettingsDialog.h"
#include "ui/WholeSpinBox.h"

namespace morvane {
std::string TForm1::AddressText() { return Edit1->text().toStdString(); }

std::string TForm1::PatternText(int edit) {
  QLineEdit* const edits[] = {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
  if (edit < EmailEdit || edit > OwnEdit) return {};
  return edits[edit - EmailEdit]->text().toStdString();
}

std::string TForm1::GroupNumberText() { return SpinEdit1->Text().toStdString(); }

void TForm1::SetResultText(int box, std::string_view utf8) {
  if (box < EmailBox || box > SourceBox) return;
  record_.Text(box, utf8);
  TResultBox* rich = RichEdits[box - EmailBox];
  rich->SetText(utf8);
  rich->SetLook(TResultBox::TLook::Current);
  if (box == OwnBox) own_pattern_mark_.Clear();
  emit ResultShown(box);
}

void TForm1::SetSourceText(std::shared_ptr<const std::string> utf8) {
  TResultBox* rich = RichEdits[SourceBox - EmailBox];
  rich->SetText(utf8);
  rich->SetLook(TResultBox::TLook::Current);
  record_.Source(std::move(utf8));
  emit ResultShown(SourceBox);
}

void TForm1::SetResultList(int box, std::vector<std::string> list) {
  record_.List(box, std::move(list));
}

void TForm1::SetPageText(TPageBytes bytes, std::string_view content_type) {
  record_.Page(bytes);
  Memo1->SetPage(std::move(bytes), content_type);
}

TPageBytes TForm1::PageText() { return Memo1->Page(); }

std::string TForm1::PageContentType() { return Memo1->ContentType(); }

void TForm1::ShowPageCharset(std::string_view charset) {
  record_.Charset(charset);
  QString tip = QStringLiteral("Кодировка: %1").arg(Utf8(CharsetCaption(charset)));
  if (page_rendered_) tip += QStringLiteral("\nСтраница показана такой, какой её сделали скрипты");
  PageControl1->setTabToolTip(SourceBox - EmailBox, tip);
}

// What the page came to is told once the request has ended (FinishRequest).
void TForm1::ShowPageFacts(const TPageFacts& facts) {
  record_.Facts(facts);
  page_rendered_ = facts.rendered;
}

void TForm1::SetStartEnabled(bool enabled) {
  // While a request runs the button is its Stop, whatever the request says:
  // it enables Start as soon as its download fails, before it has ended.
  if (!runner_.Running()) SpeedButton1->setEnabled(enabled);
}

void TForm1::ClearReasons() {
  address_mark_.Clear();
  own_pattern_mark_.Clear();
  record_.StartRequest(request_address_.toStdString());
}

// An Edit7 that was empty when Start was pressed is no pattern of the
// person's that failed: no mark. Otherwise the reason takes the place of
// the old result, in front.
void TForm1::ShowOwnPatternError(const TOwnPatternError& error) {
  if (!record_.OwnPatternGiven()) return;
  record_.OwnPatternError(error);
  own_pattern_mark_.Show(Utf8(error.shown));
  TResultBox* rich = RichEdits[OwnBox - EmailBox];
  rich->SetText(error.shown);
  rich->SetLook(TResultBox::TLook::Failure);
  BringToFront(OwnBox);
}

void TForm1::ShowAddressRefused(std::string_view reason) {
  record_.AddressRefused(reason);
  BringToFront(EmailBox);
}

void TForm1::ShowDownloadError(const TReason& reason) {
  record_.DownloadFailed(reason);
  BringToFront(EmailBox);
}

void TForm1::BringToFront(int box) { PageControl1->setCurrentIndex(box - EmailBox); }

// Every box the last request did not write shows an earlier page's results.
void TForm1::ShowEarlierPageLooks() {
  for (int box = EmailBox; box <= SourceBox; ++box) {
    if (record_.Written(box) || (box == OwnBox && record_.OwnBoxShowsFailure())) continue;
    RichEdits[box - EmailBox]->SetLook(TResultBox::TLook::EarlierPage);
  }
}

void TForm1::SpeedButton1Click() {
  if (runner_.Running()) return;
  // A set chosen by hand was for the page it was chosen on.
  charset_choice_.clear();
  CharsetChoices->actions().front()->setChecked(true);
  RunRequest(TRunKind::StartRequest);
}

void TForm1::ChooseCharset(const std::string& charset) {
  if (!runner_.Running() && Memo1->HoldsPage()) {
    charset_choice_ = charset;
    RunRequest(TRunKind::ExtractionsAgain);
  }
  for (QAction* choice : CharsetChoices->actions())
    if (choice->data().toString().toStdString() == charset_choice_) choice->setChecked(true);
}

void TForm1::RunRequest(TRunKind kind) {
  TRequestInputs inputs = TRequestInputs::Take(*this);
  inputs.render = kind == TRunKind::StartRequest && RenderChoice(1).has_value();
  const QString address = kind == TRunKind::StartRequest ? Utf8(inputs.address) : QString();
  const bool own_given = !inputs.Pattern(OwnEdit).empty();
  TFetchSettings fetch;  // the extractions again download nothing
  if (kind == TRunKind::StartRequest) {
    TCookieJar::TRead read;
    fetch = requests_->ForDownloads(read);
    // A cookie file that cannot be read would open the page as someone else.
    const QString problem = CookieProblemText(Utf8(requests_->Settings().cookie_file), read);
    if (!problem.isEmpty()) {
      ShowStatus({problem.toStdString(), true});
      address_mark_.Show(problem);
      return;
    }
    fetch_bounds_ = fetch;  // what the status line says of the bounds
  }
  const bool started = runner_.Start(
      std::move(inputs), kind, own_step_limit_, std::move(fetch),
      [this](std::uint64_t bytes) { ShowProgress(bytes); },
      [this] { FinishRequest(); });
  if (!started) return;
  request_address_ = address;
  record_.SetOwnPatternGiven(own_given);
  ShowRunning(true);
  ShowStatus(kind == TRunKind::StartRequest ? RunningStatusLine(0) : SearchingAgainStatusLine());
}

// The calls a Start request would make for the page, from its record.
void TForm1::ShowCrawledPage(const TPageRecord& page, std::shared_ptr<const std::string> source) {
  if (runner_.Running()) StopRequest();
  Edit1->setText(Utf8(page.address));
  request_address_ = Edit1->text();
  record_.SetOwnPatternGiven(page.own || page.own_error);
  ClearReasons();
  if (!source) source = std::make_shared<const std::string>();
  TPageFacts facts;
  facts.status = page.status.value_or(0);
  facts.final_address = page.final_address;
  facts.fetched_at = page.fetched_at;
  facts.bytes = source->size();
  facts.partial = page.partial;
  if (page.partial) facts.partial_reason = page.reason.value_or("");
  facts.curl_code = page.curl_code;
  facts.rendered = page.rendered;
  if (page.Failed()) {
    SetResultText(EmailBox, PageNotFoundMessage);
    ShowPageFacts(facts);
    ShowDownloadError(page.Reason());
    SetPageText(std::make_shared<const std::string>(FailureMarker), "");
  } else {
    // Memo1 takes the page as the crawl decoded it.
    SetPageText(source, "text/html; charset=utf-8");
    ShowPageFacts(facts);
    ShowPageCharset(page.charset.value_or("utf-8"));
    const std::pair<int, const std::vector<std::string>*> lists[] = {
        {EmailBox, &page.email}, {LinksBox, &page.url}, {ScriptsBox, &page.javascript}};
    for (const auto& [box, list] : lists) {
      SetResultList(box, *list);
      SetResultText(box, ListText(*list));
    }
    SetResultText(DescriptionBox, PickText(page.description));
    SetResultText(KeywordsBox, PickText(page.keywords));
    SetSourceText(source);
    if (page.own_error)
      ShowOwnPatternError({*page.own_error, page.own_error_shown.empty() ? *page.own_error : page.own_error_shown});
    else if (page.own)
      SetResultText(OwnBox, PickText(page.own));
  }
  FinishRequest();
}

void TForm1::StopRequest() {
  if (!runner_.Running()) return;
  runner_.Abandon();
  ShowRunning(false);
  ShowStatus(StoppedStatusLine());
  ShowEarlierPageLooks();
  emit RequestFinished();
}

void TForm1::ShowProgress(std::uint64_t bytes) { ShowStatus(RunningStatusLine(bytes)); }

// The status line says what came; a failure marks the address box too.
void TForm1::FinishRequest() {
  ShowRunning(false);
  const TStatusLine status = StatusLineOf(record_, fetch_bounds_);
  ShowStatus(status);
  if (status.failure) address_mark_.Show(Utf8(status.text));
  ShowEarlierPageLooks();
  if (!request_address_.isEmpty() && record_.BroughtPage()) {
    memory_.RememberAddress(request_address_);
    RecentAddresses->setStringList(memory_.Addresses());
  }
  emit RequestFinished();
}

// While a request runs, Start is its Stop, and the charset menu and the
// saves wait for its end.
void TForm1::ShowRunning(bool running) {
  SetBusy(running);
  ClearNote();
  SpeedButton1->setText(running ? QStringLiteral("Стоп") : QStringLiteral("Начать"));
  SpeedButton1->setEnabled(true);
  CharsetMenu->setEnabled(!running);
  SaveActions->setEnabled(!running);
}

void TForm1::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (runner_.Running()) {
    runner_.Abandon();
    ShowRunning(false);
    ShowStatus(StoppedStatusLine());
  }
  memory_.RememberWindowSize({normalGeometry().size(), isMaximized()});
  event->accept();
}

}  // namespace morvane
