// The window as it stands at start-up: every control of the form with its
// kind, place, text, hint, read-only state and tab order; the defaults; the
// look of the links; captions that fit; the banner for the screen's ratio;
// the room of a larger window.
#include <QApplication>
#include <QImageReader>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "FormProbe.h"
#include "ui/Application.h"
#include "ui/Form1.h"
#include "ui/LinkSettings.h"
#include "ui/QtText.h"

using morvane::TForm1;
using namespace morvane::test;

namespace {

// A label sizes itself to its text: its width and height are not fixed.
constexpr int AutoSize = -1;

// The pattern texts are written out in full here and compared as plain text; this test never runs
// them as expressions. A pattern edited in the form therefore has to be edited here too.
const QString EmailPatternText =
    QStringLiteral(R"([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)");
const QString LinkPatternText = QStringLiteral(
    R"((?i)href=("|#39|)(http://|https://|ftp://|www.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)");
const QString ScriptPatternText = QStringLiteral(R"(<script([^>]*?)>(.*?)</script>)");
// A raw literal without a delimiter ends at the first closing parenthesis followed by a quote.
// These patterns hold quotes, but only after an opening parenthesis, so they stay whole; a pattern
// with that closing pair inside needs a delimiter.
const QString DescriptionPatternText =
    QStringLiteral(R"(name=("|#39|)description("|#39|) content=("|#39|)(.*?)("|#39|>))");
const QString KeywordsPatternText =
    QStringLiteral(R"(name=("|#39|)keywords("|#39|) content=("|#39|)(.*?)("|#39|>))");

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the one
// it is named after. The rows mostly carry the object name of a control, by which the test then
// finds it in the form.
class FormLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and again before each row of a table, so typing,
  // resizing or switching tabs in one run cannot leak into the next.
  void init() { form_ = std::make_unique<TForm1>(); }
  void cleanup() { form_.reset(); }

  void controlTable_data();
  void controlTable();
  void resultBoxes_data();
  void resultBoxes();
  void window();
  void applicationTitle();
  void banner();
  void startUpDefaults();
  void patternBoxesRefuseTyping_data();
  void patternBoxesRefuseTyping();
  void ownPatternAndGroupTakeTyping();
  void tabOrder();
  void links_data();
  void links();
  void captionsFit_data();
  void captionsFit();
  void tabsFit();
  void statusAndNoteMoveNothing();
  void roomIsShared_data();
  void roomIsShared();

 private:
  // Holds a form only between init() and cleanup(); the _data functions run without one and must
  // not touch it.
  std::unique_ptr<TForm1> form_;
};

// One row per control, tagged with its object name. The place is relative to the parent, so the
// rows under GroupBox1 count from the corner of the group and not of the window.
void FormLayoutTest::controlTable_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<int>("readOnly");  // -1: takes no text

  // The defaults serve labels and the like: no hint, and -1 for a control that takes no text. A
  // box to type in must pass 0, a read-only one 1.
  auto row = [](const char* name, const char* kind, const char* parent, QRect place,
                const QString& text, const QString& hint = {}, int read_only = -1) {
    QTest::newRow(name) << kind << parent << place << text << hint << read_only;
  };
  const QString none;
  row("Image1", "QLabel", "Form1", {0, 0, 450, 160}, none);
  // What stands below the address stands lower by the status line's row.
  constexpr int Row = 16;
  row("Label1", "QLabel", "Form1", {8, 172, AutoSize, AutoSize}, "Адрес:");
  row("Edit1", "QLineEdit", "Form1", {48, 168, 159, 21}, "http://", none, 0);
  row("SpeedButton1", "QToolButton", "Form1", {214, 168, 56, 22}, "Начать");
  row("CrawlButton", "QToolButton", "Form1", {275, 168, 87, 22}, "Обойти сайт…",
      "Загрузить этот сайт страница за страницей по ссылкам");
  row("SettingsButton", "QToolButton", "Form1", {367, 168, 78, 22}, "Настройки…",
      "Как загрузки представляются серверам и каким путём идут: User-Agent, прокси, файл cookies, "
      "ограничения (Ctrl+,)");
  // The status line and the note share one row without touching: the first ends at 4 + 350 = 354,
  // the second starts at 358. Below them the group starts at 216, clear of the row's end at 208.
  row("StatusLine", "QLabel", "Form1", {4, 192, 350, Row}, "Введите адрес страницы и нажмите «Начать»");
  row("NoteLabel", "QLabel", "Form1", {358, 192, 87, Row}, none);
  // Parked far left of the window: it spans -1200 to -1015, so even if shown it would lie outside
  // the client area.
  row("Memo1", "QPlainTextEdit", "Form1", {-1200, 304 + Row, 185, 89}, "Memo1", none, 0);
  row("GroupBox1", "QGroupBox", "Form1", {4, 200 + Row, 441, 169}, "Регулярные выражения:");
  row("Label5", "QLabel", "GroupBox1", {8, 18, AutoSize, AutoSize}, "Email:");
  row("Edit2", "QLineEdit", "GroupBox1", {64, 16, 369, 21}, EmailPatternText, none, 1);
  row("Label6", "QLabel", "GroupBox1", {8, 44, AutoSize, AutoSize}, "URL:");
  row("Edit3", "QLineEdit", "GroupBox1", {64, 40, 369, 21}, LinkPatternText, none, 1);
  row("Label7", "QLabel", "GroupBox1", {8, 68, AutoSize, AutoSize}, "JS:");
  row("Edit4", "QLineEdit", "GroupBox1", {64, 64, 369, 21}, ScriptPatternText, none, 1);
  row("Label2", "QLabel", "GroupBox1", {8, 92, AutoSize, AutoSize}, "Описание:");
  row("Edit5", "QLineEdit", "GroupBox1", {64, 88, 369, 21}, DescriptionPatternText, none, 1);
  row("Label3", "QLabel", "GroupBox1", {8, 116, AutoSize, AutoSize}, "Кейворды:");
  row("Edit6", "QLineEdit", "GroupBox1", {64, 112, 369, 21}, KeywordsPatternText, none, 1);
  row("Label4", "QLabel", "GroupBox1", {8, 140, AutoSize, AutoSize}, "Своё:");
  row("Edit7", "QLineEdit", "GroupBox1", {64, 136, 305, 21}, none, "Ваше регулярное правило", 0);
  // The kind is a base class on purpose: the check goes through inherits(), which accepts a class
  // derived from the one named.
  row("SpinEdit1", "QAbstractSpinBox", "GroupBox1", {376, 136, 57, 22}, "1", "Позиция результата",
      0);
  // The tabs take the extra row in height, 425 + 16 = 441, which is the height roomIsShared()
  // expects at the design size.
  row("PageControl1", "QTabWidget", "Form1", {448, 0, 425, 425 + Row}, none);
  // The captions of these three links come from the same constants the program has in
  // LinkSettings.h, so rewording one there does not break this row. Whether the new wording still
  // has room is for captionsFit() to tell.
  row("Label8", "QLabel", "Form1", {8, 376 + Row, AutoSize, AutoSize},
      morvane::Utf8(morvane::SecondSiteCaption));
  row("Label9", "QLabel", "Form1", {200, 376 + Row, AutoSize, AutoSize},
      morvane::Utf8(morvane::MainSiteCaption));
  row("Label10", "QLabel", "Form1", {368, 376 + Row, AutoSize, AutoSize},
      morvane::Utf8(morvane::ThirdSiteCaption));
  row("Label11", "QLabel", "Form1", {8, 392 + Row, AutoSize, AutoSize},
      "Все Ваши предложения и замечания пишите сюда");
  row("Label12", "QLabel", "Form1", {8, 408 + Row, AutoSize, AutoSize},
      "Обновление программы, смотрите тут ");
}

void FormLayoutTest::controlTable() {
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, place);
  QFETCH(QString, text);
  QFETCH(QString, hint);
  QFETCH(int, readOnly);

  // The tag of the running row is the object name to look up, so a renamed control fails here at
  // once.
  const QWidget* control = Control(*form_, QString::fromLatin1(QTest::currentDataTag()));
  QVERIFY(control);
  // Compares by class name at run time; on failure the message gives the class the control really
  // has.
  QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
  // A row must name a control that has a parent. The form itself is a top-level window without one
  // and cannot be listed here.
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->pos(), place.topLeft());
  // The width alone decides whether the size is checked, so a row has to give AutoSize for both
  // measures or for neither.
  if (place.width() != AutoSize) QCOMPARE(control->size(), place.size());
  QCOMPARE(ShownText(control), text);
  QCOMPARE(control->toolTip(), hint);
  QCOMPARE(ReadOnlyState(control), readOnly);
}

void FormLayoutTest::resultBoxes_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("caption");
  const char* const captions[] = {"Email",    "URL",  "JavaScript", "Описание",
                                  "Кейворды", "Своё", "Исходник"};
  // Boxes count from 1 and tabs from 0: RichEdit1 belongs to tab 0 and RichEdit7 to tab 6. The
  // captions hold Cyrillic as UTF-8 bytes, hence fromUtf8.
  for (int box = 1; box <= 7; ++box)
    QTest::addRow("RichEdit%d", box) << box - 1 << QString::fromUtf8(captions[box - 1]);
}

void FormLayoutTest::resultBoxes() {
  QFETCH(int, tab);
  QFETCH(QString, caption);
  auto* tabs = Control<QTabWidget>(*form_, "PageControl1");
  QCOMPARE(tabs->count(), 7);
  QCOMPARE(tabs->tabText(tab), caption);

  auto* box = Control<QPlainTextEdit>(*form_, QString::fromLatin1(QTest::currentDataTag()));
  QVERIFY(box);
  QVERIFY(!box->inherits("QTextEdit"));  // plain text, never a rich-text layout
  QCOMPARE(box->parentWidget(), tabs->widget(tab));
  // A tab widget sizes the page in front, and layouts settle once the window is shown. Without
  // both steps the geometry compared below could still be a default one.
  form_->show();
  tabs->setCurrentIndex(tab);
  QCOMPARE(box->geometry(), box->parentWidget()->rect());  // fills its sheet
  QCOMPARE(box->toPlainText(), QString());
  QVERIFY(box->isReadOnly());  // what it shows is what a save gives
  // Making a Qt text box read-only leaves selection to the mouse unless the keyboard flag is set
  // as well, so this is checked apart from isReadOnly().
  QVERIFY(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
  // Lines are not wrapped, so long ones run off to the right and need the horizontal bar. With
  // both bars always on, the text area keeps its size whatever the box holds.
  QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void FormLayoutTest::window() {
  QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
  QVERIFY(form_->inherits("morvane::TForm1"));
  QCOMPARE(form_->windowTitle(),
           QStringLiteral("Morvane2 - Парсинг страниц - Coded by Quillet - 08.10.2009"));
  // The design size follows from the tabs: they end at 448 + 425 = 873 and at 441, which leaves 4
  // pixels to the right and 8 below.
  QCOMPARE(form_->size(), QSize(877, 449));
  QCOMPARE(form_->minimumSize(), QSize(877, 449));  // it grows, never shrinks
  // QWIDGETSIZE_MAX is Qt's value for no upper limit.
  QCOMPARE(form_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  // Centred, give or take the rounding of an odd leftover pixel.
  const QPoint off = form_->geometry().center() - form_->screen()->availableGeometry().center();
  // The form has not been shown at this point, so the position measured is the one it was given
  // while being built.
  QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1, "the window is not centred");
  QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  QVERIFY(form_->autoFillBackground());
}

void FormLayoutTest::applicationTitle() {
  // This changes the application object, which outlives the form: cleanup() does not undo it, and
  // the tests that run later see its effects.
  morvane::SetUpApplication(*qApp);
  QCOMPARE(QApplication::applicationName(), QStringLiteral("Morvane2"));
  QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Morvane2"));
  QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("morvane2"));
  QVERIFY(!QApplication::windowIcon().isNull());
  // The caption stays exactly as it is, with nothing appended.
  QCOMPARE(form_->windowTitle(),
           QStringLiteral("Morvane2 - Парсинг страниц - Coded by Quillet - 08.10.2009"));
  // Qt's own menus read in the window's language.
  auto* result_box = Control<QPlainTextEdit>(*form_, "RichEdit1");
  // The caller owns the menu that Qt creates here. The pointer deletes it at the end of the test,
  // before cleanup() destroys the box it was made for.
  const std::unique_ptr<QMenu> menu(result_box->createStandardContextMenu());
  QStringList entries;
  // The ampersand marks the access key and can stand anywhere in a word, so it is taken out before
  // the search. An entry may also carry its shortcut after the text, which is why the checks below
  // look for a part and not for equality.
  for (const QAction* action : menu->actions()) entries << action->text().remove(u'&');
  QVERIFY2(entries.join(' ').contains(QStringLiteral("Копировать")), qPrintable(entries.join(' ')));
  QVERIFY2(entries.join(' ').contains(QStringLiteral("Выделить всё")), qPrintable(entries.join(' ')));
}

void FormLayoutTest::banner() {
  QImageReader reader(QStringLiteral(":/ui/banner.jpg"));
  QCOMPARE(reader.format(), QByteArray("jpeg"));
  QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
  auto* image = Control<QLabel>(*form_, "Image1");
  // Shown first, so that the ratio read below is that of the screen the window is really on.
  form_->show();
  // Drawn for the screen: as many device pixels as it has to a pixel, so
  // that it is as sharp at QT_SCALE_FACTOR=2 as at 1 (CTest runs this with
  // both, and with 1.5).
  const qreal ratio = form_->devicePixelRatioF();
  const QPixmap banner = image->pixmap();
  QCOMPARE(banner.devicePixelRatio(), ratio);
  QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(450, 160));
  // At a ratio of 1.5 the pixmap must hold 675 x 240 device pixels, at 2 it must hold 900 x 320;
  // divided by the ratio, both give the 450 x 160 checked above.
  QCOMPARE(banner.size(), (QSizeF(450, 160) * ratio).toSize());
  QCOMPARE(image->size(), QSize(450, 160));
  QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
  // Each picture is of its ratio.
  const std::pair<const char*, QSize> drawn[] = {{":/ui/banner.jpg", {450, 160}},
                                                 {":/ui/banner@2x.jpg", {900, 320}},
                                                 {":/ui/banner@3x.jpg", {1350, 480}}};
  // The size is asked of the file itself, so a picture saved under the wrong suffix is caught: 450
  // x 160 times 2 is 900 x 320, times 3 is 1350 x 480.
  for (const auto& [path, size] : drawn) QCOMPARE(QImageReader(path).size(), size);
}

void FormLayoutTest::startUpDefaults() {
  auto* tabs = Control<QTabWidget>(*form_, "PageControl1");
  // The tab in front is the second one, which holds RichEdit2. tabOrder() and roomIsShared() count
  // on this when they name that box.
  QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("URL"));
  QCOMPARE(ShownText(Control(*form_, "Edit1")), QStringLiteral("http://"));
  QCOMPARE(ShownText(Control(*form_, "SpinEdit1")), QStringLiteral("1"));
  QCOMPARE(ShownText(Control(*form_, "Edit5")), DescriptionPatternText);
  QCOMPARE(ShownText(Control(*form_, "Edit6")), KeywordsPatternText);
  QCOMPARE(ShownText(Control(*form_, "Edit7")), QString());
  // Before a page is loaded, the page text is the initial text of the hidden Memo1.
  QCOMPARE(*form_->PageText(), std::string("Memo1"));
  form_->show();
  // A child of a window not yet shown is never visible, so without the show() above this check
  // would pass for any control.
  QVERIFY(!Control(*form_, "Memo1")->isVisible());
  QVERIFY(Control(*form_, "SpeedButton1")->isEnabled());
  QVERIFY(!form_->RequestRunning());
  QCOMPARE(Control(*form_, "Edit1")->toolTip(), QString());
}

void FormLayoutTest::patternBoxesRefuseTyping_data() {
  QTest::addColumn<QString>("name");
  // The boxes that controlTable_data() lists as read-only. Edit7 is left out because it takes
  // typing, as the next test but one checks.
  for (const char* name : {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6"})
    QTest::newRow(name) << name;
}

void FormLayoutTest::patternBoxesRefuseTyping() {
  QFETCH(QString, name);
  auto* edit = Control<QLineEdit>(*form_, name);
  const QString before = edit->text();
  // With the cursor at the start, Delete has a character ahead of it to remove. At the end of the
  // text it would do nothing even in a box that can be edited.
  edit->setCursorPosition(0);
  QTest::keyClicks(edit, "x(");
  QTest::keyClick(edit, Qt::Key_Delete);
  QCOMPARE(edit->text(), before);
}

void FormLayoutTest::ownPatternAndGroupTakeTyping() {
  auto* own = Control<QLineEdit>(*form_, "Edit7");
  QTest::keyClicks(own, "(\\d+)");
  QCOMPARE(own->text(), QStringLiteral("(\\d+)"));

  auto* group = Control<QAbstractSpinBox>(*form_, "SpinEdit1");
  // Selects the starting 1 so that the typing replaces it; otherwise the new digits would join it
  // and the result would not be 123.
  group->selectAll();
  QTest::keyClicks(group, "12a3");  // a letter is refused
  QCOMPARE(group->text(), QStringLiteral("123"));
  // One step up adds 1 to the typed number, which shows that the digits became the value and not
  // just text in the line.
  QTest::keyClick(group, Qt::Key_Up);
  QCOMPARE(group->text(), QStringLiteral("124"));
}

void FormLayoutTest::tabOrder() {
  form_->show();
  // Key focus moves only within an active window, so the form is activated and waited for before
  // the first Tab is sent.
  QApplication::setActiveWindow(form_.get());
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  Control(*form_, "Edit1")->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), Control(*form_, "Edit1"));

  // Memo1 is hidden and skipped; SpeedButton1 never takes the focus; the
  // choice of scripts follows the address (and is skipped while greyed).
  QStringList expected = {"Edit2", "Edit3",     "Edit4",        "Edit5",     "Edit6",
                          "Edit7", "SpinEdit1", "PageControl1", "RichEdit2", "Edit1"};
  // Whether this box can be used is known only at run time. When enabled it comes first, since the
  // walk starts from Edit1, and the loop below takes one step more.
  if (Control(*form_, "RenderBox")->isEnabled()) expected.prepend("RenderBox");
  QStringList seen;
  // One Tab per expected name. The last one is Edit1 again, so the walk also proves that the order
  // closes into a ring.
  for (qsizetype step = 0; step < expected.size(); ++step) {
    // The key goes to whatever holds the focus now, so each step starts where the one before
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The form's control that holds the focus: Qt's own inner parts (a tab
    // widget's bar, a spin box's line) count as their control.
    QWidget* holder = QApplication::focusWidget();
    // Climbs from the focused widget to the nearest one with a name of the form's own. Qt names
    // its inner parts with the prefix qt_; running out of parents gives "(none)".
    while (holder && (holder->objectName().isEmpty() || holder->objectName().startsWith("qt_")))
      holder = holder->parentWidget();
    seen << (holder ? holder->objectName() : QStringLiteral("(none)"));
  }
  // The lists are compared whole after the walk, so the result does not hang on a single step: a
  // control out of place also shifts the names after it.
  QCOMPARE(seen, expected);
}

void FormLayoutTest::links_data() {
  QTest::addColumn<QColor>("colour");
  const QColor blue(0, 0, 255);
  const QColor green(0, 128, 0);
  QTest::newRow("Label8") << blue;
  QTest::newRow("Label9") << blue;
  QTest::newRow("Label10") << blue;
  QTest::newRow("Label11") << green;
  QTest::newRow("Label12") << green;
}

// A link differs from the form's other text by weight, colour and pointer alone; family and size
// must stay those of the form.
void FormLayoutTest::links() {
  QFETCH(QColor, colour);
  auto* link = Control<QLabel>(*form_, QString::fromLatin1(QTest::currentDataTag()));
  QVERIFY(link->font().bold());
  QCOMPARE(link->font().family(), form_->font().family());
  QCOMPARE(link->font().pixelSize(), form_->font().pixelSize());
  QCOMPARE(link->palette().color(QPalette::WindowText), colour);
  QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
}

void FormLayoutTest::captionsFit_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("next");  // the control its caption must stay clear of
  QTest::addColumn<int>("rowHeight");
  QTest::newRow("Label1") << "Label1"
                          << "Edit1" << 21;
  // Edit2 stands for the boxes beside all six labels, because they share its left edge at 64
  // within the group.
  for (const char* label : {"Label5", "Label6", "Label7", "Label2", "Label3", "Label4"})
    QTest::newRow(label) << label << "Edit2" << 21;
  // In the link rows 16 is the distance between lines: Label8 stands at 392, Label11 at 408 and
  // Label12 at 424. A taller caption would reach into the line below.
  QTest::newRow("Label8") << "Label8"
                          << "Label9" << 16;
  QTest::newRow("Label9") << "Label9"
                          << "Label10" << 16;
  QTest::newRow("Label10") << "Label10"
                           << "PageControl1" << 16;
  QTest::newRow("Label11") << "Label11"
                           << "PageControl1" << 16;
  QTest::newRow("Label12") << "Label12"
                           << "PageControl1" << 16;
}

void FormLayoutTest::captionsFit() {
  QFETCH(QString, label);
  QFETCH(QString, next);
  QFETCH(int, rowHeight);
  auto* caption = Control<QLabel>(*form_, label);
  QWidget* neighbour = Control(*form_, next);
  // The size the text needs depends on the font in use, so a caption that fits with one font may
  // fail here with another.
  const QSize need = caption->sizeHint();
  QVERIFY2(caption->width() >= need.width() && caption->height() >= need.height(),
           "the label is smaller than its text");
  // Both positions are relative to the parent, so a label and its neighbour must share one. The
  // comparison is strict and keeps a gap: Label1 starts at 8 and Edit1 at 48, so the caption may
  // be at most 39 wide.
  QVERIFY2(caption->x() + need.width() < neighbour->x(), "the caption runs into its neighbour");
  QVERIFY(need.height() <= rowHeight);
  // The bottom edge is mapped to the form first, because y() of a label in GroupBox1 counts from
  // the group.
  QVERIFY(caption->mapTo(form_.get(), QPoint(0, need.height())).y() <= form_->height());
}

void FormLayoutTest::tabsFit() {
  auto* tabs = Control<QTabWidget>(*form_, "PageControl1");
  form_->show();
  QTabBar* bar = tabs->tabBar();
  QVERIFY(bar->sizeHint().width() <= tabs->width());
  // The last tab must end inside the bar; otherwise the bar would have to scroll to reach it.
  QVERIFY(bar->tabRect(bar->count() - 1).right() < bar->width());
  for (int tab = 0; tab < bar->count(); ++tab)
    QVERIFY(bar->fontMetrics().horizontalAdvance(bar->tabText(tab)) < bar->tabRect(tab).width());

  auto* group = Control<QGroupBox>(*form_, "GroupBox1");
  QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width());
  for (const char* name : {"SpeedButton1", "CrawlButton", "SettingsButton"}) {
    auto* button = Control<QToolButton>(*form_, name);
    // The hint of a button covers its caption and the margins of the style, so a smaller button
    // would cut the text.
    QVERIFY2(button->sizeHint().width() <= button->width(), name);
    QVERIFY2(button->sizeHint().height() <= button->height(), name);
  }
  for (const char* name : {"Edit1", "Edit2", "Edit7", "SpinEdit1"}) {
    QWidget* box = Control(*form_, name);
    // For boxes only the height matters, as a long text scrolls sideways but a low box clips its
    // letters.
    QVERIFY2(box->minimumSizeHint().height() <= box->height(), name);
  }
}

void FormLayoutTest::statusAndNoteMoveNothing() {
  for (const char* name : {"StatusLine", "NoteLabel"}) {
    QWidget* line = Control(*form_, name);
    QVERIFY(line);
    QVERIFY(form_->rect().contains(line->geometry()));
    // Only direct children are taken, because their geometry counts from the same corner as that
    // of the line. A label inside GroupBox1 would be compared in the wrong coordinates.
    for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A control would always intersect itself, so the line is passed over; unnamed widgets are
      // not controls from the table.
      if (control == line || control->objectName().isEmpty()) continue;
      QVERIFY2(!control->geometry().intersects(line->geometry()),
               qPrintable(control->objectName()));
    }
  }
}

void FormLayoutTest::roomIsShared_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("left");  // what the address and pattern boxes gain
  QTest::addColumn<QRect>("tabs");
  // 1200 is 323 more than 877; a third, rounded down, is 107. The tabs move from 448 to 555 and
  // take the other 216 as width, 425 + 216 = 641. The height grows by 251, from 441 to 692.
  QTest::newRow("wider and deeper") << QSize(1200, 700) << 107 << QRect(555, 0, 641, 692);
  // 123 extra pixels split into 41 and 82: the tabs start at 448 + 41 = 489 and are 425 + 82 = 507
  // wide. The height is unchanged.
  QTest::newRow("wider") << QSize(1000, 449) << 41 << QRect(489, 0, 507, 441);
  // The minimum size holds the form at 877 x 449, so nothing gains or moves.
  QTest::newRow("smaller than drawn") << QSize(500, 300) << 0 << QRect(448, 0, 425, 441);
}

// A third of the width beyond the drawn size widens the address, the status
// line and the pattern boxes (and moves what stands right of them); the rest,
// and all the height, goes to the result tabs. Nothing else moves.
void FormLayoutTest::roomIsShared() {
  QFETCH(QSize, size);
  QFETCH(int, left);
  QFETCH(QRect, tabs);
  form_->show();
  std::map<QString, QRect> drawn;
  for (QWidget* control : form_->findChildren<QWidget*>()) {
    const QString name = control->objectName();
    // Places are recorded by name before the resize. Unnamed widgets and Qt's inner parts could
    // not be looked up again by a name of the form's, so they are left out.
    if (!name.isEmpty() && !name.startsWith("qt_")) drawn[name] = control->geometry();
  }
  form_->resize(size);
  QCOMPARE(form_->size(), size.expandedTo(QSize(877, 449)));
  auto* page_control = Control<QTabWidget>(*form_, "PageControl1");
  QCOMPARE(page_control->geometry(), tabs);
  const QSet<QString> widens = {"Edit1", "StatusLine", "GroupBox1", "Edit2", "Edit3",
                                "Edit4", "Edit5",      "Edit6",     "Edit7"};
  const QSet<QString> moves = {"SpeedButton1", "CrawlButton", "SettingsButton", "NoteLabel", "SpinEdit1"};
  for (const auto& [name, place] : drawn) {
    QWidget* control = Control(*form_, name);
    // The tabs were compared above and what lies in them resizes with them, so neither follows the
    // rule for the left side.
    if (control == page_control || page_control->isAncestorOf(control)) continue;
    if (control->parentWidget() != form_.get() && control->parentWidget()->objectName() != "GroupBox1")
      continue;  // the parts of a control go with it
    // With 107 to gain, Edit1 keeps its place and grows from 159 to 266, while SpeedButton1 keeps
    // its size and moves from 214 to 321. SpinEdit1 moves within the group, which itself only
    // widens.
    const QRect expected = widens.contains(name)  ? place.adjusted(0, 0, left, 0)
                           : moves.contains(name) ? place.translated(left, 0)
                                                  : place;
    QCOMPARE(control->geometry(), expected);
  }
  // The box in front fills its grown sheet.
  auto* box = Control<QPlainTextEdit>(*form_, "RichEdit2");
  QCOMPARE(box->geometry().size(), box->parentWidget()->rect().size());
  // The margins leave room for the frame and the row of tabs: with tabs of 641 x 692 the box must
  // be wider than 621 and higher than 632.
  QVERIFY(box->width() > tabs.width() - 20 && box->height() > tabs.height() - 60);

  // Back at the design size, everything is as drawn again.
  form_->resize(877, 449);
  // The division by three rounds down, so a form that added up changes step by step could end a
  // pixel off after coming back. The places must match the drawn ones exactly.
  QCOMPARE(page_control->geometry(), QRect(448, 0, 425, 441));
  QCOMPARE(Control(*form_, "Edit1")->geometry(), QRect(48, 168, 159, 21));
}

// Creates the QApplication before the tests run, which widgets need. The .moc file below is
// included because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(FormLayoutTest)
#include "FormLayoutTest.moc"
