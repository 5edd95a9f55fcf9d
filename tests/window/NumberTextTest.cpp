// Numbers as the window writes them: SpinEdit1's whole numbers of any size
// and the bytes received beside Start.
#include <QtTest>

#include <cstdint>
#include <limits>

#include "app/text/ByteCountText.h"
#include "ui/WholeNumber.h"
#include "ui/WholeSpinBox.h"

using namespace morvane;

// Qt Test pairs each test slot with the slot named like it plus _data: the data slot fills a
// table, then the test runs once per row and QFETCH reads that row's columns by name. The tables
// hold QString, while the text functions under test work on std::string, so each test converts
// through UTF-8 on the way in or out.
class NumberTextTest : public QObject {
  Q_OBJECT

 private slots:
  void wholeNumberText_data();
  void wholeNumberText();
  void addToWholeNumber_data();
  void addToWholeNumber();
  void spinBoxSteps_data();
  void spinBoxSteps();
  void byteCount_data();
  void byteCount();
};

void NumberTextTest::wholeNumberText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("whole");
  // While typing, a lone sign or an empty box is allowed.
  QTest::newRow("empty") << "" << true;
  QTest::newRow("minus") << "-" << true;
  QTest::newRow("plus") << "+" << true;
  QTest::newRow("digits") << "0123" << true;
  QTest::newRow("negative") << "-42" << true;
  // Thirty digits fit no built-in integer, so the check has to go by characters and not by parsing
  // into a number.
  QTest::newRow("beyond 64 bits") << "123456789012345678901234567890" << true;
  QTest::newRow("letter") << "12a" << false;
  QTest::newRow("two signs") << "--1" << false;
  QTest::newRow("sign inside") << "1-2" << false;
  QTest::newRow("space") << " 1" << false;
  QTest::newRow("decimal point") << "1.5" << false;
  // Unicode counts U+0661 as a digit, so a test with QChar::isDigit would let it pass; just ASCII
  // digits are whole-number text here.
  QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\u0661") << false;
}

void NumberTextTest::wholeNumberText() {
  QFETCH(QString, text);
  QFETCH(bool, whole);
  QCOMPARE(IsWholeNumberText(text.toStdString()), whole);
}

// The sums are expected in one plain form: no plus, no leading zeros and no minus before zero,
// whatever the input looked like. So "007" and 1 give "8", and "-0" and 0 give "0".
void NumberTextTest::addToWholeNumber_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("delta");
  QTest::addColumn<QString>("sum");
  constexpr qint64 Lowest = std::numeric_limits<std::int64_t>::min();
  constexpr qint64 Highest = std::numeric_limits<std::int64_t>::max();
  // The LL suffix makes the literal a qint64. QTest compares the type of each value with its
  // column when the row is built and would refuse a plain int.
  QTest::newRow("up") << "1" << 1LL << "2";
  QTest::newRow("down to zero") << "1" << -1LL << "0";
  QTest::newRow("through zero") << "0" << -1LL << "-1";
  QTest::newRow("negative up to zero") << "-1" << 1LL << "0";
  QTest::newRow("carry") << "999" << 1LL << "1000";
  QTest::newRow("borrow") << "1000" << -1LL << "999";
  QTest::newRow("negative borrow") << "-1000" << 1LL << "-999";
  QTest::newRow("leading zeros") << "007" << 1LL << "8";
  QTest::newRow("plus sign") << "+5" << -10LL << "-5";
  QTest::newRow("minus zero") << "-0" << 0LL << "0";
  QTest::newRow("empty steps from 0") << "" << 1LL << "1";
  QTest::newRow("lone minus steps from 0") << "-" << -1LL << "-1";
  QTest::newRow("not a number counts as 0") << "abc" << 3LL << "3";
  QTest::newRow("past 2^31") << "2147483647" << 1LL << "2147483648";
  QTest::newRow("past 2^63") << "9223372036854775807" << 1LL << "9223372036854775808";
  QTest::newRow("far below -2^63") << "-99999999999999999999" << -1LL << "-100000000000000000000";
  QTest::newRow("far above, down") << "100000000000000000000" << -1LL << "99999999999999999999";
  // The lowest delta has no positive counterpart in 64 bits, so an addition that first negates the
  // delta would overflow on this row.
  QTest::newRow("lowest delta") << "0" << Lowest << "-9223372036854775808";
  QTest::newRow("highest delta") << "1" << Highest << "9223372036854775808";
  QTest::newRow("page step") << "-3" << 10LL << "7";
}

void NumberTextTest::addToWholeNumber() {
  QFETCH(QString, text);
  QFETCH(qint64, delta);
  QFETCH(QString, sum);
  QCOMPARE(QString::fromStdString(AddToWholeNumber(text.toStdString(), delta)), sum);
}

void NumberTextTest::spinBoxSteps_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("after");
  QTest::newRow("up arrow") << "1" << int(Qt::Key_Up) << "2";
  QTest::newRow("down arrow below zero") << "0" << int(Qt::Key_Down) << "-1";
  // A page key moves by 10 where an arrow moves by 1: 1 becomes 11.
  QTest::newRow("page up") << "1" << int(Qt::Key_PageUp) << "11";
  QTest::newRow("past int") << "2147483647" << int(Qt::Key_Up) << "2147483648";
  QTest::newRow("below int") << "-2147483648" << int(Qt::Key_Down) << "-2147483649";
  QTest::newRow("from an empty box") << "" << int(Qt::Key_Up) << "1";
}

void NumberTextTest::spinBoxSteps() {
  QFETCH(QString, start);
  QFETCH(int, key);
  QFETCH(QString, after);
  TWholeSpinBox spin;
  spin.SetText(start);
  QTest::keyClick(&spin, Qt::Key(key));
  QCOMPARE(spin.Text(), after);
  QCOMPARE(spin.text(), after);
}

// Tenths are cut, not rounded: 10239 / 1024 is 9.999, shown as 9,9. That also keeps 1048575 at
// 1023,9 of its unit instead of a rounded 1024,0.
void NumberTextTest::byteCount_data() {
  QTest::addColumn<quint64>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("nothing") << 0ULL << "0 Б";
  QTest::newRow("bytes") << 1023ULL << "1023 Б";
  QTest::newRow("one KiB") << 1024ULL << "1,0 КБ";
  QTest::newRow("rounded down") << 10239ULL << "9,9 КБ";
  QTest::newRow("20 KiB") << 20480ULL << "20,0 КБ";
  QTest::newRow("just under a MiB") << 1048575ULL << "1023,9 КБ";
  QTest::newRow("one MiB and a half") << 1572864ULL << "1,5 МБ";
  QTest::newRow("64 MiB") << (64ULL << 20) << "64,0 МБ";
  QTest::newRow("GiB") << (3ULL << 30) << "3,0 ГБ";
  // 2^64 - 1 bytes is just short of 16777216 units of 2^40, and the cut leaves 16777215,9. This is
  // the last unit, so its number may grow past 1023.
  QTest::newRow("largest") << ~0ULL << "16777215,9 ТБ";
}

void NumberTextTest::byteCount() {
  QFETCH(quint64, bytes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(ByteCountText(bytes)), text);
}

QTEST_MAIN(NumberTextTest)
#include "NumberTextTest.moc"
