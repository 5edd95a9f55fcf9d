// The result boxes: how a text is shown (line ends, over-long lines), that a
// large text fills piece by piece while the window's events go on, that
// nobody types into a box, and that a copy gives the exact text.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/FindBar.h"
#include "ui/ResultBox.h"

using morvane::TFindBar;
using morvane::TResultBox;

namespace {

// Sets a text and waits until the box has all of it.
QString Shown(TResultBox& box, const QString& text) {
  QSignalSpy filled(&box, &TResultBox::Filled);
  box.SetText(text.toStdString());
  if (box.Filling()) filled.wait(60000);
  return box.toPlainText();
}

}  // namespace

class ResultBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void lineEnds_data();
  void lineEnds();
  void longLinesAreCut();
  void surrogatePairsStayWhole();
  void largeTextFillsWhileEventsRun();
  void newTextReplacesAFillInProgress();
  void readOnlyButSelectable();
  void copiesTheExactText_data();
  void copiesTheExactText();
  void findBarFindsOneAfterAnother();
  void findBarAcrossACutAndMissing();
};

void ResultBoxTest::lineEnds_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("result list") << "a@b.c\r\nd@e.f\r\n"
                               << "a@b.c\nd@e.f\n";
  QTest::newRow("line end alone") << "\r\n"
                                  << "\n";
  QTest::newRow("LF") << "a\nb"
                      << "a\nb";
  QTest::newRow("CR") << "a\rb"
                      << "a\nb";
  QTest::newRow("LF CR is two") << "a\n\rb"
                                << "a\n\nb";
  QTest::newRow("Cyrillic") << "Страница не найдена!"
                            << "Страница не найдена!";
  QTest::newRow("tab kept") << "a\tb"
                            << "a\tb";
}

void ResultBoxTest::lineEnds() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  TResultBox box;
  QCOMPARE(Shown(box, text), shown);
}

void ResultBoxTest::longLinesAreCut() {
  constexpr qsizetype Limit = TResultBox::DisplayLineLimit;
  TResultBox box;
  const QString line(Limit * 2 + 5, QChar(u'x'));
  const QString shown = Shown(box, line + "\r\nend");
  const QStringList lines = shown.split(u'\n');
  QCOMPARE(lines.size(), 4);
  QCOMPARE(lines[0].size(), Limit);
  QCOMPARE(lines[1].size(), Limit);
  QCOMPARE(lines[2].size(), 5);
  QCOMPARE(lines[3], QStringLiteral("end"));
  // A line of exactly the limit stays one line.
  QCOMPARE(Shown(box, QString(Limit, QChar(u'y'))).count(u'\n'), 0);
}

void ResultBoxTest::surrogatePairsStayWhole() {
  constexpr qsizetype Limit = TResultBox::DisplayLineLimit;
  const QString pair = QString::fromUtf8("\U0001F600");
  // The pair straddles the display-line limit and, further on, a fill piece.
  QString text = QString(Limit - 1, QChar(u'x')) + pair + QString(Limit, QChar(u'z'));
  TResultBox box;
  const QString shown = Shown(box, text);
  QVERIFY(shown.contains(pair));
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (shown[i].isHighSurrogate()) QVERIFY(i + 1 < shown.size() && shown[i + 1].isLowSurrogate());

  QString pieces;
  while (pieces.size() < TResultBox::FillPieceChars * 2)
    pieces += QStringLiteral("ab") + pair + "\n";
  QCOMPARE(Shown(box, pieces), pieces);
}

void ResultBoxTest::largeTextFillsWhileEventsRun() {
  // A 20 MiB page source: several pieces, each on its own turn of the loop.
  QString page;
  const QString line =
      QStringLiteral("<p>Строка страницы <a href=\"http://www.example.com/\">x</a></p>\r\n");
  while (page.size() < 20 * 1024 * 1024) page += line;
  TResultBox box;
  box.show();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(0);
  QSignalSpy filled(&box, &TResultBox::Filled);
  box.SetText(page.toStdString());
  QVERIFY(box.Filling());
  QVERIFY(filled.wait(120000));
  QVERIFY2(ticks > 1, "the window's events did not run while the box filled");
  QCOMPARE(box.blockCount(), page.count(u'\n') + 1);
  QString expected = page;
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QVERIFY(box.toPlainText() == expected);
}

void ResultBoxTest::newTextReplacesAFillInProgress() {
  TResultBox box;
  QSignalSpy filled(&box, &TResultBox::Filled);
  box.SetText(std::string(TResultBox::FillPieceChars * 4, '\n'));
  QVERIFY(box.Filling());
  box.SetText("short\r\n");
  QVERIFY(!box.Filling());
  QCOMPARE(filled.count(), 1);
  QCOMPARE(box.toPlainText(), QStringLiteral("short\n"));
  QTest::qWait(50);  // the first text's queued piece must not come back
  QCOMPARE(box.toPlainText(), QStringLiteral("short\n"));
  QCOMPARE(filled.count(), 1);
}

// What the box shows is what a save gives: typing, pasting and cutting
// change nothing, while the keyboard still moves and selects.
void ResultBoxTest::readOnlyButSelectable() {
  TResultBox box;
  box.show();
  Shown(box, QStringLiteral("result one\r\nresult two\r\n"));
  QVERIFY(box.isReadOnly());
  box.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&box, "typed");
  QTest::keyClick(&box, Qt::Key_Delete);
  QTest::keyClick(&box, Qt::Key_Backspace);
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(box.toPlainText(), QStringLiteral("result one\nresult two\n"));
  box.moveCursor(QTextCursor::Start);
  QTest::keyClick(&box, Qt::Key_End, Qt::ShiftModifier);
  QCOMPARE(box.SelectedText(), std::string("result one"));
  QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);  // cuts nothing
  QCOMPARE(box.toPlainText(), QStringLiteral("result one\nresult two\n"));
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("result one"));
}

void ResultBoxTest::copiesTheExactText_data() {
  constexpr qsizetype Limit = TResultBox::DisplayLineLimit;
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("from");  // a stretch of the view to select
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("copied");
  const QString line = QString(Limit * 3 + 7, QChar(u'x'));
  // The 74 KB line of a minified page, its cuts in the view copy as nothing.
  QTest::newRow("one long line, all") << line << 0 << -1 << line;
  const QString cut = QString(Limit - 2, QChar(u'a')) + QStringLiteral("бвгд");
  QTest::newRow("across a cut") << cut << static_cast<int>(Limit - 3) << static_cast<int>(Limit + 3)
                                << QStringLiteral("aбвгд");
  QTest::newRow("line ends as written") << QStringLiteral("a\r\nb\rc\nd") << 0 << -1
                                        << QStringLiteral("a\r\nb\rc\nd");
  QTest::newRow("across a CR LF") << QStringLiteral("ab\r\ncd") << 1 << 4
                                  << QStringLiteral("b\r\nc");
}

void ResultBoxTest::copiesTheExactText() {
  QFETCH(QString, text);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, copied);
  TResultBox box;
  box.show();
  Shown(box, text);
  QTextCursor cursor(box.document());
  cursor.setPosition(from);
  if (to < 0)
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  else
    cursor.setPosition(to, QTextCursor::KeepAnchor);
  box.setTextCursor(cursor);
  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), copied);
  if (to < 0) {  // Ctrl+A, Ctrl+C as a person presses them
    QApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
  }
}

namespace {

// Typed key by key, letters QTest's own typing cannot send among them.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A box with its find bar under it, as a result tab holds them.
struct TBoxWithBar {
  TBoxWithBar() : box(new TResultBox(&sheet)), bar(new TFindBar(box, &sheet)) {
    auto* fill = new QVBoxLayout(&sheet);
    fill->addWidget(box);
    fill->addWidget(bar);
    sheet.show();
  }
  QLineEdit* Field() const { return bar->findChild<QLineEdit*>(QStringLiteral("FindText")); }
  QString Note() const { return bar->findChild<QLabel*>(QStringLiteral("FindNote"))->text(); }

  QWidget sheet;
  TResultBox* box;
  TFindBar* bar;
};

}  // namespace

void ResultBoxTest::findBarFindsOneAfterAnother() {
  TBoxWithBar shown;
  Shown(*shown.box, QStringLiteral("Один один ОДИН\r\nодин"));
  QVERIFY(shown.bar->isHidden());
  shown.bar->Open();
  QVERIFY(shown.bar->isVisible());
  Type(shown.Field(), QStringLiteral("один"));  // found as it is typed
  const auto at = [&] { return shown.box->SelectedBytes().first; };
  QCOMPARE(at(), std::size_t{0});
  // Letters of either case by default, one after another, going round.
  const std::size_t next[] = {9, 18, 28, 0};
  for (std::size_t offset : next) {
    QTest::keyClick(shown.Field(), Qt::Key_Return);
    QCOMPARE(at(), offset);
  }
  QCOMPARE(shown.Note(), TFindBar::WrappedAtEndNote);
  QTest::keyClick(shown.Field(), Qt::Key_Return, Qt::ShiftModifier);  // back, round again
  QCOMPARE(at(), std::size_t{28});
  QCOMPARE(shown.Note(), TFindBar::WrappedAtStartNote);
  QTest::mouseClick(shown.bar->findChild<QToolButton*>(QStringLiteral("PreviousButton")),
                    Qt::LeftButton);
  QCOMPARE(at(), std::size_t{18});
  QCOMPARE(shown.box->SelectedText(), std::string("ОДИН"));

  // With regard to case, only the small ones.
  shown.bar->findChild<QCheckBox*>(QStringLiteral("CaseBox"))->setChecked(true);
  QCOMPARE(at(), std::size_t{28});
  QTest::mouseClick(shown.bar->findChild<QToolButton*>(QStringLiteral("NextButton")),
                    Qt::LeftButton);
  QCOMPARE(at(), std::size_t{9});

  // Escape closes it, and the box has the focus again.
  QTest::keyClick(shown.Field(), Qt::Key_Escape);
  QVERIFY(shown.bar->isHidden());
}

void ResultBoxTest::findBarAcrossACutAndMissing() {
  constexpr qsizetype Limit = TResultBox::DisplayLineLimit;
  TBoxWithBar shown;
  // The word stands across a display line cut: found all the same, and
  // selected whole.
  Shown(*shown.box, QString(Limit - 3, QChar(u'x')) + QStringLiteral("иголка") +
                        QString(Limit, QChar(u'y')));
  shown.bar->Open();
  Type(shown.Field(), QStringLiteral("ИГОЛКА"));
  QCOMPARE(shown.box->SelectedText(), std::string("иголка"));
  QCOMPARE(shown.Note(), QString());
  // The selection opens the bar with itself to find.
  shown.bar->Close();
  shown.bar->Open();
  QCOMPARE(shown.Field()->text(), QStringLiteral("иголка"));

  shown.Field()->setText(QStringLiteral("сено"));
  QTest::keyClick(shown.Field(), Qt::Key_Return);
  QCOMPARE(shown.Note(), TFindBar::MissingNote);
  QCOMPARE(shown.box->SelectedText(), std::string("иголка"));  // the selection stays
}

QTEST_MAIN(ResultBoxTest)
#include "ResultBoxTest.moc"
