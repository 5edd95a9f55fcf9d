// The controls of TForm1: their places, texts, defaults and tab order, and
// the room a larger window gives them.
#include "ui/Form1.h"

#include <QAction>
#include <QCheckBox>
#include <QActionGroup>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/text/Charset.h"
#include "app/main.h"
#include "ui/CaptionFont.h"
#include "ui/ClickLabel.h"
#include "app/render/BrowserProgram.h"
#include "ui/ClickThrough.h"
#include "ui/CrawlDialog.h"
#include "ui/FindBar.h"
#include "ui/GroupBox.h"
#include "ui/LinkSettings.h"
#include "ui/PageMemo.h"
#include "ui/QtText.h"
#include "ui/ResultBox.h"
#include "ui/SettingsDialog.h"
#include "ui/WholeSpinBox.h"

namespace morvane {
namespace {

// A label may not touch the control it names.
constexpr int LabelGap = 2;
// Rows of the link labels stand this far apart.
constexpr int LinkRowPitch = 16;
// Label text stands beside a 21-pixel edit box.
constexpr int EditRowHeight = 21;
// The status line's row under the address: what stood below it as drawn
// stands this much lower.
constexpr int StatusRowHeight = 16;

// Pure blue for the site links, dark green for the forum links.
const QColor SiteLinkColor(0x00, 0x00, 0xff);
const QColor ForumLinkColor(0x00, 0x80, 0x00);

// The banner as drawn, and drawn for screens of two and three device pixels
// to a pixel (scripts/make-banner).
const QString BannerResources[] = {QStringLiteral(":/ui/banner.jpg"),
                                   QStringLiteral(":/ui/banner@2x.jpg"),
                                   QStringLiteral(":/ui/banner@3x.jpg")};
constexpr QSize BannerSize(450, 160);

// The result tabs at the design size; a larger window widens and deepens them.
const QRect ResultTabsPlace(448, 0, 425, 425 + StatusRowHeight);

// No screen is larger: a larger size read back comes from a damaged file, and
// would cost a window buffer of hundreds of megabytes.
const QSize LargestWindowSize(8192, 8192);

// Creates a control as a child of parent, which then owns it. The geometry counts from the
// parent's corner, so controls inside the pattern group use the group's coordinates, not the
// window's.
template <typename TWidget>
TWidget* Place(QWidget* parent, const char* name, const QRect& geometry) {
  auto* widget = new TWidget(parent);
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  return widget;
}

// A label sizes itself to its text, like the form's labels always have.
template <typename TLabel = QLabel>
TLabel* PlaceLabel(QWidget* parent, const char* name, QPoint at, const QString& text) {
  // The empty size only fills the argument; adjustSize() gives the real one once the text is set.
  auto* label = Place<TLabel>(parent, name, QRect(at, QSize()));
  label->setText(text);
  label->adjustSize();
  return label;
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QRect& geometry,
                     std::string_view text, bool read_only) {
  auto* edit = Place<QLineEdit>(parent, name, geometry);
  edit->setText(Utf8(text));
  // setText leaves the cursor at the end, which would scroll a long pattern out of view; at 0 the
  // box shows its beginning.
  edit->setCursorPosition(0);
  edit->setReadOnly(read_only);
  return edit;
}

TClickLabel* PlaceLink(QWidget* parent, const char* name, QPoint at, const QString& text,
                       const QColor& colour) {
  auto* link = PlaceLabel<TClickLabel>(parent, name, at, text);
  QFont bold;  // only the weight: family and size still come from the form
  bold.setBold(true);
  link->setFont(bold);
  QPalette palette;
  palette.setColor(QPalette::WindowText, colour);
  link->setPalette(palette);
  // PlaceLabel measured the text in the normal weight; bold is wider, so the label is measured
  // again.
  link->adjustSize();
  return link;
}

// The room a self-sizing label has: up to the control it stands before.
QSize RoomBefore(const QWidget* label, int next_left, int height) {
  // For Label1 at x 8 before Edit1 at x 48 this gives 48 - 8 - 2 = 38 pixels of width.
  return {next_left - label->x() - LabelGap, height};
}

// The banner drawn for ratio device pixels to a pixel: the picture made for
// the nearest ratio at or above it, brought to the exact one.
QPixmap BannerFor(qreal ratio) {
  const int drawn = std::clamp(static_cast<int>(std::ceil(ratio - 0.01)), 1,
                               static_cast<int>(std::size(BannerResources)));
  QPixmap banner(BannerResources[drawn - 1]);
  if (banner.isNull()) {
    qWarning("morvane2: the banner %s could not be read", qPrintable(BannerResources[drawn - 1]));
    return banner;
  }
  const QSize device = (QSizeF(BannerSize) * ratio).toSize();
  if (banner.size() != device)
    banner = banner.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  banner.setDevicePixelRatio(ratio);
  return banner;
}

}  // namespace

TForm1::TForm1(const QString& memory_file, QWidget* parent)
    : QWidget(parent), memory_(memory_file), save_folder_(QDir::homePath()), runner_(this, *this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Caption);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(ClientWidth, ClientHeight);
  resize(minimumSize());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  requests_->SetSettings(memory_.RequestSettings());
  BuildControls();
  SetTabOrder();
  FitFont();
  ComeBackAtLastSize();
  choose_save_path_ = [this](const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(this, caption, suggested);
  };
  FormCreate();
}

void TForm1::ComeBackAtLastSize() {
  const std::optional<TWindowSize> last = memory_.WindowSize();
  // The stored size is raised to the minimum and then capped, each side by itself: 600×900 comes
  // back as 877×900, and 20000×500 as 8192×500.
  if (last) resize(last->normal.expandedTo(minimumSize()).boundedTo(LargestWindowSize));
  // Only the size is remembered, so the window is centred in the part of the screen that taskbars
  // leave free.
  setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));
  // Maximised last, so that the size set above is the one the window returns to when it is
  // restored.
  if (last && last->maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

TForm1::~TForm1() {
  // Destroyed without closing (by its owner, during a request): the request
  // must stop reaching the controls, and the busy cursor must go.
  runner_.Abandon();
  SetBusy(false);
}

void TForm1::BuildControls() {
  Image1 = Place<TClickLabel>(this, "Image1", QRect(QPoint(0, 0), BannerSize));
  Image1->setPixmap(BannerFor(devicePixelRatioF()));
  connect(Image1, &TClickLabel::Clicked, this, [this] { OpenLink(MainSiteAddress); });

  BuildAddressRow();
  BuildRenderChoice();
  Memo1 = Place<TPageMemo>(this, "Memo1", QRect(-1200, 304 + StatusRowHeight, 185, 89));
  Memo1->setVisible(false);

  BuildPatternGroup();
  BuildResultTabs();
  BuildLinks();
  BuildSettingsShortcut();
  // What the left column's share of a wider window widens, and what it
  // moves right, as they stand now.
  for (QWidget* widens : std::initializer_list<QWidget*>{Edit1, StatusLine, GroupBox1, Edit2, Edit3,
                                                         Edit4, Edit5, Edit6, Edit7})
    stretches_.push_back({widens, widens->geometry(), true});
  for (QWidget* moves :
       std::initializer_list<QWidget*>{SpeedButton1, CrawlButton, SettingsButton, NoteLabel, SpinEdit1})
    stretches_.push_back({moves, moves->geometry(), false});
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, &TForm1::OpenFindBar);
  addAction(find);  // Ctrl+F wherever the focus is in the window
}

void TForm1::BuildAddressRow() {
  Label1 = PlaceLabel(this, "Label1", {8, 172}, QStringLiteral("Адрес:"));
  Edit1 = PlaceEdit(this, "Edit1", QRect(48, 168, 159, 21), "http://", false);
  connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::SpeedButton1Click);
  Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Edit1, &QLineEdit::customContextMenuRequested, this, &TForm1::ShowAddressMenu);
  address_mark_ = TErrorMark(Edit1);
  BuildAddressCompletion();

  SpeedButton1 = Place<QToolButton>(this, "SpeedButton1", QRect(214, 168, 56, 22));
  SpeedButton1->setText(QStringLiteral("Начать"));
  SpeedButton1->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
  connect(SpeedButton1, &QToolButton::clicked, this, [this] {
    if (runner_.Running())
      StopRequest();
    else
      SpeedButton1Click();
  });
  CrawlButton = Place<QToolButton>(this, "CrawlButton", QRect(275, 168, 87, 22));
  CrawlButton->setText(QStringLiteral("Обойти сайт…"));
  CrawlButton->setToolTip(QStringLiteral("Загрузить этот сайт страница за страницей по ссылкам"));
  CrawlButton->setFocusPolicy(Qt::NoFocus);
  connect(CrawlButton, &QToolButton::clicked, this, &TForm1::OpenCrawlDialog);
  SettingsButton = Place<QToolButton>(this, "SettingsButton", QRect(367, 168, 78, 22));
  SettingsButton->setText(QStringLiteral("Настройки…"));
  SettingsButton->setToolTip(QStringLiteral("Как загрузки представляются серверам и каким путём идут: "
                                            "User-Agent, прокси, файл cookies, ограничения (Ctrl+,)"));
  SettingsButton->setFocusPolicy(Qt::NoFocus);
  connect(SettingsButton, &QToolButton::clicked, this, &TForm1::OpenSettings);

  // What the last request came to; failures in bold on the marks' tint.
  StatusLine = Place<QLabel>(this, "StatusLine", QRect(4, 192, 350, StatusRowHeight));
  StatusLine->setContentsMargins(4, 0, 4, 0);  // the text clear of the tint's edges
  QPalette tint;
  tint.setColor(QPalette::Window, TErrorMark::MarkColor);
  StatusLine->setPalette(tint);
  ShowStatus(IdleStatusLine());
  // What a save or a find came to, fading after a while.
  NoteLabel = Place<QLabel>(this, "NoteLabel", QRect(358, 192, 87, StatusRowHeight));
  NoteLabel->setPalette(tint);
  NoteFade = new QGraphicsOpacityEffect(NoteLabel);
  NoteLabel->setGraphicsEffect(NoteFade);
  NoteTimer = new QTimer(this);
  NoteTimer->setSingleShot(true);
  NoteTimer->setInterval(NoteShownMs);
  connect(NoteTimer, &QTimer::timeout, this, [this] {
    auto* fade = new QPropertyAnimation(NoteFade, "opacity", NoteLabel);
    fade->setDuration(NoteFadeMs);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &TForm1::ClearNote);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void TForm1::BuildRenderChoice() {
  RenderBox = Place<QCheckBox>(this, "RenderBox", QRect(232, 141, 214, 18));
  RenderBox->setText(QStringLiteral("Выполнять скрипты страницы"));
  // Light on the banner's dark foot; the toolkit greys it when disabled.
  QPalette light = RenderBox->palette();
  light.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
  light.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
  RenderBox->setPalette(light);
  const bool browser = FindBrowser().has_value();
  RenderBox->setEnabled(browser);
  RenderBox->setChecked(browser && memory_.RenderScripts());
  RenderBox->setToolTip(
      browser ? QStringLiteral("Страница открывается в браузере Chromium без окна, и ищется то, "
                               "что на ней написали её скрипты")
              : QStringLiteral("Нужен браузер Chromium: установите пакет chromium "
                               "(sudo apt-get install chromium)"));
  connect(RenderBox, &QCheckBox::toggled, this,
          [this](bool render) { memory_.RememberRenderScripts(render); });
}

std::optional<TRenderSettings> TForm1::RenderChoice(unsigned tabs) const {
  if (!RenderBox->isEnabled() || !RenderBox->isChecked()) return std::nullopt;
  TRenderSettings settings;
  settings.browser = FindBrowser().value_or(std::string());
  settings.tabs = tabs;
  TakeFetchBounds(settings, requests_->Settings().fetch);
  return settings;
}

void TForm1::BuildPatternGroup() {
  GroupBox1 = Place<TGroupBox>(this, "GroupBox1", QRect(4, 200 + StatusRowHeight, 441, 169));
  GroupBox1->setTitle(QStringLiteral("Регулярные выражения:"));
  QWidget* group = GroupBox1;
  Label5 = PlaceLabel(group, "Label5", {8, 18}, QStringLiteral("Email:"));
  Edit2 = PlaceEdit(group, "Edit2", QRect(64, 16, 369, 21), BuiltInPattern(EmailEdit), true);
  Label6 = PlaceLabel(group, "Label6", {8, 44}, QStringLiteral("URL:"));
  Edit3 = PlaceEdit(group, "Edit3", QRect(64, 40, 369, 21), BuiltInPattern(LinksEdit), true);
  Label7 = PlaceLabel(group, "Label7", {8, 68}, QStringLiteral("JS:"));
  Edit4 = PlaceEdit(group, "Edit4", QRect(64, 64, 369, 21), BuiltInPattern(ScriptsEdit), true);
  Label2 = PlaceLabel(group, "Label2", {8, 92}, QStringLiteral("Описание:"));
  Edit5 = PlaceEdit(group, "Edit5", QRect(64, 88, 369, 21), "", true);
  Label3 = PlaceLabel(group, "Label3", {8, 116}, QStringLiteral("Кейворды:"));
  Edit6 = PlaceEdit(group, "Edit6", QRect(64, 112, 369, 21), "", true);
  Label4 = PlaceLabel(group, "Label4", {8, 140}, QStringLiteral("Своё:"));
  Edit7 = PlaceEdit(group, "Edit7", QRect(64, 136, 305, 21), "", false);
  Edit7->setToolTip(QStringLiteral("Ваше регулярное правило"));
  connect(Edit7, &QLineEdit::returnPressed, this, &TForm1::SpeedButton1Click);
  own_pattern_mark_ = TErrorMark(Edit7);

  SpinEdit1 = Place<TWholeSpinBox>(group, "SpinEdit1", QRect(376, 136, 57, 22));
  SpinEdit1->SetText(QStringLiteral("1"));
  SpinEdit1->setToolTip(QStringLiteral("Позиция результата"));
  connect(SpinEdit1, &TWholeSpinBox::ReturnPressed, this, &TForm1::SpeedButton1Click);
}

void TForm1::BuildResultTabs() {
  PageControl1 = Place<QTabWidget>(this, "PageControl1", ResultTabsPlace);
  PageControl1->setElideMode(Qt::ElideNone);
  static const char* const Captions[] = {"Email",    "URL",  "JavaScript", "Описание",
                                         "Кейворды", "Своё", "Исходник"};
  static_assert(std::size(Captions) == SourceBox);
  for (int box = EmailBox; box <= SourceBox; ++box) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(box));
    auto* fill = new QVBoxLayout(sheet);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* rich = new TResultBox(sheet);
    rich->setObjectName(QStringLiteral("RichEdit%1").arg(box));
    fill->addWidget(rich);
    RichEdits[box - EmailBox] = rich;
    FindBars[box - EmailBox] = new TFindBar(rich, sheet);
    fill->addWidget(FindBars[box - EmailBox]);
    PageControl1->addTab(sheet, QString::fromUtf8(Captions[box - EmailBox]));
    if (box != SourceBox)
      connect(rich, &TResultBox::LineDoubleClicked, this,
              [this, box](int line, const QString& text) { FindInSource(box, line, text); });
  }
  PageControl1->setCurrentIndex(LinksBox - EmailBox);  // "URL" in front at start
  BuildCharsetMenu();
  BuildSaveActions();
}

void TForm1::BuildCharsetMenu() {
  CharsetMenu = new QMenu(QStringLiteral("Кодировка"), this);
  CharsetMenu->setObjectName(QStringLiteral("CharsetMenu"));
  CharsetChoices = new QActionGroup(CharsetMenu);
  const auto add = [this](QMenu* menu, const QString& caption, std::string charset) {
    QAction* choice = menu->addAction(caption);
    choice->setCheckable(true);
    choice->setData(Utf8(charset));
    CharsetChoices->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, charset] { ChooseCharset(charset); });
    return choice;
  };
  add(CharsetMenu, QStringLiteral("Авто"), "")->setChecked(true);
  CharsetMenu->addSeparator();
  QMenu* others = new QMenu(QStringLiteral("Другие"), CharsetMenu);
  for (const TMenuCharset& charset : MenuCharsets)
    add(charset.common ? CharsetMenu : others, Utf8(charset.caption), std::string(charset.charset));
  CharsetMenu->addMenu(others);
  RichEdits[SourceBox - EmailBox]->AddMenuEntry(CharsetMenu->menuAction());
}

void TForm1::BuildSaveActions() {
  SaveActions = new QActionGroup(this);
  // These actions are commands, not choices, so the group must not be exclusive; it lets them all
  // be switched on or off at once.
  SaveActions->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  auto* save_all = new QAction(QStringLiteral("Сохранить все результаты…"), SaveActions);
  save_all->setObjectName(QStringLiteral("SaveAllAction"));
  save_all->setShortcut(QKeySequence::Save);
  connect(save_all, &QAction::triggered, this, &TForm1::SaveAll);
  addAction(save_all);  // Ctrl+S wherever the focus is in the window
  // Each box gets a save action of its own, while the one save_all is shared by all the menus, so
  // its shortcut exists once.
  for (int box = EmailBox; box <= SourceBox; ++box) {
    auto* save = new QAction(QStringLiteral("Сохранить как…"), SaveActions);
    save->setObjectName(QStringLiteral("SaveAction%1").arg(box));
    connect(save, &QAction::triggered, this, [this, box] { SaveBox(box); });
    RichEdits[box - EmailBox]->AddMenuEntry(save);
    RichEdits[box - EmailBox]->AddMenuEntry(save_all);
  }
}

void TForm1::BuildAddressCompletion() {
  RecentAddresses = new QStringListModel(memory_.Addresses(), this);
  auto* completer = new QCompleter(RecentAddresses, Edit1);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  Edit1->setCompleter(completer);
  // After the completer's own watch of its list, so that this one sees a
  // press outside it first.
  new TClickThrough(completer->popup());
}

void TForm1::BuildLinks() {
  constexpr int Row = 376 + StatusRowHeight;
  Label8 = PlaceLink(this, "Label8", {8, Row}, Utf8(SecondSiteCaption), SiteLinkColor);
  Label9 = PlaceLink(this, "Label9", {200, Row}, Utf8(MainSiteCaption), SiteLinkColor);
  Label10 = PlaceLink(this, "Label10", {368, Row}, Utf8(ThirdSiteCaption), SiteLinkColor);
  Label11 = PlaceLink(this, "Label11", {8, Row + LinkRowPitch},
                      QStringLiteral("Все Ваши предложения и замечания пишите сюда"),
                      ForumLinkColor);
  Label12 = PlaceLink(this, "Label12", {8, Row + 2 * LinkRowPitch},
                      QStringLiteral("Обновление программы, смотрите тут "), ForumLinkColor);
  connect(Label8, &TClickLabel::Clicked, this, [this] { OpenLink(SecondSiteAddress); });
  connect(Label9, &TClickLabel::Clicked, this, [this] { OpenLink(MainSiteAddress); });
  connect(Label10, &TClickLabel::Clicked, this, [this] { OpenLink(ThirdSiteAddress); });
  connect(Label11, &TClickLabel::Clicked, this, [this] { OpenLink(ForumThreadAddress); });
  connect(Label12, &TClickLabel::Clicked, this, [this] { OpenLink(ForumThreadAddress); });
}

void TForm1::SetTabOrder() {
  // Edit1 and its choice of scripts, Memo1 (skipped while hidden), the
  // pattern group, the result tabs.
  QWidget* const order[] = {Edit1, RenderBox, Memo1, Edit2,     Edit3,       Edit4,
                            Edit5, Edit6,     Edit7, SpinEdit1, PageControl1};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::FitFont() {
  QLabel* const group_labels[] = {Label5, Label6, Label7, Label2, Label3, Label4};
  std::vector<TCaptionRoom> rooms = {
      {Label1, RoomBefore(Label1, Edit1->x(), EditRowHeight)},
      {Label8, RoomBefore(Label8, Label9->x(), LinkRowPitch)},
      {Label9, RoomBefore(Label9, Label10->x(), LinkRowPitch)},
      {Label10, RoomBefore(Label10, PageControl1->x(), LinkRowPitch)},
      {Label11, RoomBefore(Label11, PageControl1->x(), LinkRowPitch)},
      {Label12, RoomBefore(Label12, PageControl1->x(), LinkRowPitch)},
      {SpeedButton1, SpeedButton1->size()},
      {GroupBox1, GroupBox1->size()},
      {PageControl1->tabBar(), PageControl1->size()},
      {SpinEdit1, SpinEdit1->size()},
  };
  for (QLabel* label : group_labels)
    rooms.push_back({label, RoomBefore(label, Edit2->x(), EditRowHeight)});
  rooms.push_back({CrawlButton, CrawlButton->size()});
  rooms.push_back({SettingsButton, SettingsButton->size()});
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
    rooms.push_back({edit, QSize(edit->width(), edit->height())});
  FitCaptionFont(*this, rooms);
  for (QObject* child : findChildren<QLabel*>()) {
    if (child != Image1 && child != NoteLabel && child != StatusLine)
      static_cast<QLabel*>(child)->adjustSize();
  }
  // The list is a window of its own, which takes no font from this one.
  Edit1->completer()->popup()->setFont(font());
}

void TForm1::FormCreate() {
  Edit5->setText(Utf8(BuiltInPattern(DescriptionEdit)));
  Edit5->setCursorPosition(0);
  Edit6->setText(Utf8(BuiltInPattern(KeywordsEdit)));
  Edit6->setCursorPosition(0);
}

// Keeps only the latest result, which LastBrowserStart() returns.
void TForm1::OpenLink(std::string_view address) { last_browser_start_ = OpenInBrowser(address); }

// The QPointer turns null by itself when the dialog is deleted, so this cannot return a dialog
// that is gone.
TCrawlDialog* TForm1::CrawlDialog() const { return crawl_dialog_.data(); }

void TForm1::OpenFindBar() { FindBars[PageControl1->currentIndex()]->Open(); }

void TForm1::ShowAddressMenu(const QPoint& at) {
  const std::unique_ptr<QMenu> menu(Edit1->createStandardContextMenu());
  menu->addSeparator();
  QAction* crawl = menu->addAction(QStringLiteral("Обойти сайт…"));
  crawl->setObjectName(QStringLiteral("CrawlAction"));
  connect(crawl, &QAction::triggered, this, &TForm1::OpenCrawlDialog);
  QAction* settings = menu->addAction(QStringLiteral("Настройки…"));
  settings->setObjectName(QStringLiteral("SettingsAction"));
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(settings, &QAction::triggered, this, &TForm1::OpenSettings);
  menu->exec(Edit1->mapToGlobal(at));
}

// A new dialog for the address as it stands; one that is open goes. Its
// downloads take the settings as they stand when it starts.
void TForm1::OpenCrawlDialog() {
  if (crawl_dialog_) crawl_dialog_->close();
  TCrawlDialog::TFetchSettingsSource fetch = [requests = requests_](QString& problem) {
    TCookieJar::TRead read;
    TFetchSettings settings = requests->ForDownloads(read);
    problem = CookieProblemText(Utf8(requests->Settings().cookie_file), read);
    return settings;
  };
  TExtractionPatterns patterns = PatternsOf(*this);
  patterns.own_step_limit = own_step_limit_;
  crawl_dialog_ = new TCrawlDialog(AddressText(), std::move(patterns), !Edit7->text().isEmpty(),
                                   RenderChoice(0), std::move(fetch), this);
  crawl_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  if (!data_folder_.isEmpty()) crawl_dialog_->KeepCrawlsIn((data_folder_ + QStringLiteral("/crawl")).toStdString());
  connect(crawl_dialog_, &TCrawlDialog::PageChosen, this,
          [this](const TPageRecord& record, std::shared_ptr<const std::string> source) {
            ShowCrawledPage(record, std::move(source));
            raise();
            activateWindow();
          });
  crawl_dialog_->show();
}

// Ctrl+, wherever the focus is in the window, as the address box's menu
// and the button's tooltip show it.
void TForm1::BuildSettingsShortcut() {
  auto* settings = new QAction(QStringLiteral("Настройки…"), this);
  settings->setObjectName(QStringLiteral("SettingsShortcut"));
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(settings, &QAction::triggered, this, &TForm1::OpenSettings);
  addAction(settings);
}

TSettingsDialog* TForm1::SettingsDialog() const { return settings_dialog_.data(); }

// One «Настройки» at a time; what it takes counts from the next download on.
void TForm1::OpenSettings() {
  if (settings_dialog_) {
    settings_dialog_->raise();
    settings_dialog_->activateWindow();
    return;
  }
  settings_dialog_ = new TSettingsDialog(requests_->Settings(), this);
  settings_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(settings_dialog_, &QDialog::accepted, this,
          [this, dialog = settings_dialog_] { TakeSettings(dialog->Settings()); });
  settings_dialog_->open();
}

void TForm1::TakeSettings(const TRequestSettings& settings) {
  requests_->SetSettings(settings);
  memory_.RememberRequestSettings(settings);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Image1->setPixmap(BannerFor(devicePixelRatioF()));
  if (QWindow* window = windowHandle(); window && !watching_screen_) {
    watching_screen_ = true;
    connect(window, &QWindow::screenChanged, this,
            [this] { Image1->setPixmap(BannerFor(devicePixelRatioF())); });
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceForSize(event->size());
}

// Controls stand where they were drawn but for the room beyond the design
// size: the left column takes its share of the width, the tabs the rest.
void TForm1::PlaceForSize(QSize size) {
  const QSize room = (size - QSize(ClientWidth, ClientHeight)).expandedTo(QSize(0, 0));
  const int left = room.width() / LeftShareDivisor;
  for (const TStretch& stretch : stretches_)
    stretch.control->setGeometry(stretch.widens ? stretch.drawn.adjusted(0, 0, left, 0)
                                                : stretch.drawn.translated(left, 0));
  PageControl1->setGeometry(ResultTabsPlace.adjusted(left, 0, room.width(), room.height()));
  ShowStatus(shown_status_);  // elided anew for its width
}

}  // namespace morvane
