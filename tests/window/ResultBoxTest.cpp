// The result boxes: how a text is shown (line ends, over-long lines), and
// that a large text fills piece by piece while the window's events go on.
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "ui/ResultBox.h"

using morvane::TResultBox;

namespace {

// Sets a text and waits until the box has all of it.
QString Shown(TResultBox& box, const QString& text) {
  QSignalSpy filled(&box, &TResultBox::Filled);
  box.SetText(text);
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
  void editableAgainAfterFilling();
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
  box.SetText(page);
  QVERIFY(box.Filling());
  QVERIFY(box.isReadOnly());  // nobody types into a half-filled box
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
  box.SetText(QString(TResultBox::FillPieceChars * 4, QChar(u'\n')));
  QVERIFY(box.Filling());
  box.SetText(QStringLiteral("short\r\n"));
  QVERIFY(!box.Filling());
  QCOMPARE(filled.count(), 1);
  QCOMPARE(box.toPlainText(), QStringLiteral("short\n"));
  QTest::qWait(50);  // the first text's queued piece must not come back
  QCOMPARE(box.toPlainText(), QStringLiteral("short\n"));
  QCOMPARE(filled.count(), 1);
}

void ResultBoxTest::editableAgainAfterFilling() {
  TResultBox box;
  Shown(box, QStringLiteral("result\r\n"));
  QVERIFY(!box.isReadOnly());
  box.moveCursor(QTextCursor::End);
  QTest::keyClicks(&box, "typed");
  QCOMPARE(box.toPlainText(), QStringLiteral("result\ntyped"));
  // The fill itself is no edit to undo; the typing is.
  box.undo();
  QCOMPARE(box.toPlainText(), QStringLiteral("result\n"));
}

QTEST_MAIN(ResultBoxTest)
#include "ResultBoxTest.moc"
