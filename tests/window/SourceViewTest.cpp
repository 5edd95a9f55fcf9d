// Where a byte of a box's exact text stands in the box's view, checked by
// hand on small cases and against a real result box on texts with every kind
// of line end, cut and character; and finding a result line in the source,
// occurrence after occurrence.
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/ResultBox.h"
#include "ui/SourceFind.h"
#include "ui/ViewPositions.h"

using namespace morvane;

Q_DECLARE_METATYPE(std::string)

namespace {

std::shared_ptr<const std::string> Shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// The text in a real result box, filled.
void Fill(TResultBox& box, const std::string& text) {
  QSignalSpy filled(&box, &TResultBox::Filled);
  box.SetText(text);
  if (box.Filling()) QVERIFY(filled.wait(60000));
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the character after the one that starts at offset starts (a byte
// that begins no well-formed sequence counts as a character of its own).
std::size_t NextStart(const std::string& text, std::size_t offset) {
  do ++offset;
  while (offset < text.size() && IsContinuation(text[offset]));
  return offset;
}

// What the document holds for the bytes [begin, end), which hold no line
// end: the characters as Qt reads them from UTF-8, the ones the document
// takes as paragraph ends as such.
QString ShownPart(const std::string& text, std::size_t begin, std::size_t end) {
  // Read alone, a byte order mark would be dropped as opening the text.
  QString part = QString::fromStdString("a" + text.substr(begin, end - begin)).mid(1);
  for (QChar& c : part)
    if (c == QChar(0xFDD0) || c == QChar(0xFDD1)) c = QChar::ParagraphSeparator;
  return part;
}

// Pieces that a page of any kind may hold, line ends and bad bytes among them.
const std::vector<std::string> Pieces = {
    // Characters of one to four bytes.
    "a", "<p>", " ", "\t", "Ж", "文", "\U0001F600",
    // Line ends.
    "\r\n", "\n", "\r", "\n\r",
    // Bytes that begin no well-formed sequence: stray, cut short, overlong,
    // a surrogate, beyond U+10FFFF.
    "\xFF", "\x80", "\xE2\x82", "\xC0\xAF", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    // What the document treats apart: a zero, paragraph and line separators,
    // a frame mark, a byte order mark.
    std::string(1, '\0'), "\u2029", "\u2028", "\uFDD0", "\xEF\xBB\xBF"};

// A text of about `bytes` bytes from the pieces, with runs of plain letters
// long enough to be cut into display lines.
std::string MixedText(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) {
    if (random() % 40 == 0)
      text += std::string(TResultBox::DisplayLineLimit - 3 + random() % 6, 'x');
    else
      text += Pieces[random() % Pieces.size()];
  }
  return text;
}

}  // namespace

class SourceViewTest : public QObject {
  Q_OBJECT

 private slots:
  void spans_data();
  void spans();
  void matchesTheBox_data();
  void matchesTheBox();
  void questionsInAnyOrder();
  void copiesAreExact();
  void selectionHoldsTheFoundText();
  void findsOccurrenceAfterOccurrence();
  void findStartsAgain_data();
  void findStartsAgain();
  void findMapsToTheView();
};

void SourceViewTest::spans_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("limit");
  QTest::addColumn<int>("begin");
  QTest::addColumn<int>("end");
  QTest::addColumn<int>("viewBegin");
  QTest::addColumn<int>("viewEnd");

  const auto row = [](const char* name, std::string text, int limit, int begin, int end,
                      int view_begin, int view_end) {
    QTest::newRow(name) << text << limit << begin << end << view_begin << view_end;
  };
  // Line ends: CR LF is one break, CR and LF one each, LF CR two.
  row("CR LF", "abc\r\ndef", 100, 5, 8, 4, 7);
  row("CR", "a\rb", 100, 2, 3, 2, 3);
  row("LF CR", "a\n\rb", 100, 3, 4, 3, 4);
  row("break itself", "ab\r\ncd", 100, 2, 2, 2, 2);
  // Display lines: a cut before the character past the limit.
  row("after a cut", "abcdefgh", 4, 4, 5, 5, 6);
  row("across a cut", "abcdefgh", 4, 2, 6, 2, 7);
  row("line of the limit, then CR LF", "abcd\r\nef", 4, 6, 7, 5, 6);
  row("ends at the limit", "abcdefgh", 4, 0, 4, 0, 4);
  row("two-byte letters", "жжжжж", 4, 8, 10, 5, 6);
  row("last to fit", "abc\xFF-", 4, 3, 4, 3, 4);
  row("first past the limit", "abcd\xE0\xA4\x85", 4, 4, 7, 5, 6);
  // A surrogate pair never straddles a cut.
  row("pair past the limit", "abc\U0001F600", 4, 3, 7, 4, 6);
  row("pair up to the limit", "ab\U0001F600c", 4, 6, 7, 5, 6);
  row("four bytes, two units", "\U0001F600b", 100, 4, 5, 2, 3);
  // A byte that begins no well-formed sequence is one replacement character.
  row("stray byte", "a\xFF-", 100, 2, 3, 2, 3);
  row("cut short", "\xE2\x82-", 100, 2, 3, 2, 3);
  row("overlong", "\xC0\xAF-", 100, 2, 3, 2, 3);
  row("overlong of three", "\xE0\x80\x80-", 100, 3, 4, 3, 4);
  row("overlong of four", "\xF0\x80\x80\x80-", 100, 4, 5, 4, 5);
  row("surrogate", "\xED\xA0\x80-", 100, 3, 4, 3, 4);
  row("beyond U+10FFFF", "\xF4\x90\x80\x80-", 100, 4, 5, 4, 5);
  // Offsets out of the ordinary.
  row("beyond the end", "ab", 100, 7, 9, 2, 2);
  row("empty text", "", 100, 0, 0, 0, 0);
  row("inside a character", "жb", 100, 1, 3, 1, 2);
}

void SourceViewTest::spans() {
  QFETCH(std::string, text);
  QFETCH(int, limit);
  QFETCH(int, begin);
  QFETCH(int, end);
  QFETCH(int, viewBegin);
  QFETCH(int, viewEnd);
  TViewPositions view(Shared(text), static_cast<std::size_t>(limit));
  const TViewSpan span =
      view.SpanOf(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
  QCOMPARE(span.begin, static_cast<std::size_t>(viewBegin));
  QCOMPARE(span.end, static_cast<std::size_t>(viewEnd));
}

void SourceViewTest::matchesTheBox_data() {
  QTest::addColumn<std::string>("text");
  QTest::newRow("page lines") << std::string(
      "<html>\r\n<p>Привет</p>\n\r<b>\U0001F600</b>\r\r\n\xEF\xBB\xBF\xFF end\r\n");
  QTest::newRow("starts with a BOM") << std::string("\xEF\xBB\xBFx\r\ny");
  QTest::newRow("long line with a pair at the cut")
      << std::string(TResultBox::DisplayLineLimit - 1, 'x') + "\U0001F600" +
             std::string(TResultBox::DisplayLineLimit, 'y') + "\r\nz";
  QTest::newRow("line of the limit") << std::string(TResultBox::DisplayLineLimit, 'x') + "\r\n\r\n";
  for (const std::string last : {"\xFF", "\xE0\xA4\x85", "\xED\x9F\xBF", "Ж"}) {
    QTest::addRow("%s at the limit's end", QByteArray::fromStdString(last).toHex().constData())
        << std::string(TResultBox::DisplayLineLimit - 1, 'x') + last + "yz";
    QTest::addRow("%s past the limit", QByteArray::fromStdString(last).toHex().constData())
        << std::string(TResultBox::DisplayLineLimit, 'x') + last + "yz";
  }
  for (unsigned seed = 1; seed <= 4; ++seed)
    QTest::addRow("mixed %u", seed) << MixedText(40 * 1024, seed);
}

void SourceViewTest::matchesTheBox() {
  QFETCH(std::string, text);
  TResultBox box;
  Fill(box, text);
  const QTextDocument& document = *box.document();
  TViewPositions view(Shared(text), TResultBox::DisplayLineLimit);
  QCOMPARE(view.ViewLength(), static_cast<std::size_t>(document.characterCount() - 1));
  // Each character (or each run of bytes that begins none) where it shows,
  // from its first code unit to its last.
  for (std::size_t offset = 0, next = 0; offset < text.size(); offset = next) {
    next = NextStart(text, offset);
    if (text[offset] == '\r' || text[offset] == '\n') continue;
    if (offset == 0 && text.starts_with("\xEF\xBB\xBF")) continue;  // Qt drops it
    const TViewSpan span = view.SpanOf(offset, next);
    // and back: the view's place gives the character's first byte (but for
    // the character after an opening byte order mark, which shares its place)
    if (!(offset == 3 && text.starts_with("\xEF\xBB\xBF")) && view.OffsetAt(span.begin) != offset)
      QFAIL(qPrintable(QStringLiteral("place %1 maps back to %2, not %3")
                           .arg(span.begin)
                           .arg(view.OffsetAt(span.begin))
                           .arg(offset)));
    const QString part = ShownPart(text, offset, next);
    if (document.characterAt(static_cast<int>(span.begin)) != part.front() ||
        document.characterAt(static_cast<int>(span.end) - 1) != part.back())
      QFAIL(qPrintable(QStringLiteral("bytes %1 to %2 map to %3 to %4")
                           .arg(offset)
                           .arg(next)
                           .arg(span.begin)
                           .arg(span.end)));
  }
}

// The checkpoints a far question leaves must serve nearer ones as well.
void SourceViewTest::questionsInAnyOrder() {
  const std::string text = MixedText(6 * TViewPositions::CheckpointBytes, 7);
  TResultBox box;
  Fill(box, text);
  TViewPositions view(Shared(text), TResultBox::DisplayLineLimit);
  std::vector<std::size_t> offsets;
  for (std::size_t offset = 0; offset < text.size(); offset += 997)
    if (!IsContinuation(text[offset]) && text[offset] != '\n' && text[offset] != '\r')
      offsets.push_back(offset);
  std::shuffle(offsets.begin(), offsets.end(), std::mt19937(3));
  for (std::size_t offset : offsets) {
    const auto at = static_cast<int>(view.SpanOf(offset, offset).begin);
    if (box.document()->characterAt(at) != ShownPart(text, offset, NextStart(text, offset)).front())
      QFAIL(qPrintable(QStringLiteral("byte %1 maps to %2").arg(offset).arg(at)));
  }
}

// What the document shows of some bytes of the text, the breaks between
// its lines left out (a cut shows one as well, which no byte stands for).
QString ShownWithoutBreaks(const std::string& text, std::size_t begin, std::size_t end) {
  if (begin == 0 && text.starts_with("\xEF\xBB\xBF")) begin = 3;  // dropped by the document
  QString shown;
  for (std::size_t at = begin; at < end;) {
    const std::size_t line_end = std::min(text.find_first_of("\r\n", at), end);
    shown += ShownPart(text, at, line_end);
    at = line_end + (line_end < end ? 1 : 0);
  }
  return shown.remove(QChar::ParagraphSeparator);  // a "\u2029" of the text shows as a break too
}

// Any selection in the box copies as exactly the bytes it shows: the same
// characters, its line ends as the text writes them, and no break of a cut.
void SourceViewTest::copiesAreExact() {
  const std::string text = MixedText(3 * TViewPositions::CheckpointBytes, 11);
  TResultBox box;
  Fill(box, text);
  const int length = box.document()->characterCount() - 1;
  std::mt19937 random(5);
  for (int pick = 0; pick < 300; ++pick) {
    int a = static_cast<int>(random() % static_cast<unsigned>(length + 1));
    int b = std::min(length, a + static_cast<int>(random() % 20000));
    QTextCursor cursor(box.document());
    cursor.setPosition(a);
    cursor.setPosition(b, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    const auto [begin, end] = box.SelectedBytes();
    QString selected = cursor.selectedText();
    selected.remove(QChar::ParagraphSeparator);
    if (box.SelectedText() != text.substr(begin, end - begin) ||
        ShownWithoutBreaks(text, begin, end) != selected)
      QFAIL(qPrintable(QStringLiteral("places %1 to %2 copy bytes %3 to %4")
                           .arg(a).arg(b).arg(begin).arg(end)));
  }
  box.selectAll();
  QVERIFY(box.SelectedText() == text);
}

void SourceViewTest::selectionHoldsTheFoundText() {
  std::string text;
  for (int line = 0; line < 200; ++line)
    text += "<p>строка " + std::to_string(line) + " \U0001F600 mail" + std::to_string(line) +
            "@example.org</p>\r\n";
  TResultBox box;
  Fill(box, text);
  TSourceFind find;
  const TShownText shown{Shared(text), TResultBox::DisplayLineLimit};
  for (const std::string needle :
       {"mail0@", "mail199@example.org", "\U0001F600 mail57", "строка 9"}) {
    const TFound found = find.Find(shown, {1, 0}, needle);
    QCOMPARE(found.end, TFindEnd::Found);
    box.ShowSpan(found.view);
    QCOMPARE(box.textCursor().selectedText(), QString::fromStdString(needle));
  }
}

void SourceViewTest::findsOccurrenceAfterOccurrence() {
  const TShownText source{Shared("ab aab ab"), 100};
  TSourceFind find;
  const TResultLine line{2, 5};
  const std::vector<std::pair<TFindEnd, std::size_t>> expected = {{TFindEnd::Found, 0},
                                                                  {TFindEnd::Found, 4},
                                                                  {TFindEnd::Found, 7},
                                                                  {TFindEnd::Wrapped, 0},
                                                                  {TFindEnd::Found, 4}};
  for (const auto& [end, offset] : expected) {
    const TFound found = find.Find(source, line, "ab");
    QCOMPARE(found.end, end);
    QCOMPARE(found.offset, offset);
  }
  // Overlapping occurrences count one by one; one occurrence wraps to itself.
  QCOMPARE(find.Find(source, line, "a").offset, std::size_t{0});
  QCOMPARE(find.Find(source, line, "a").offset, std::size_t{3});
  QCOMPARE(find.Find(source, line, "a").offset, std::size_t{4});
  QCOMPARE(find.Find(source, line, "b aa").offset, std::size_t{1});
  QCOMPARE(find.Find(source, line, "b aa").end, TFindEnd::Wrapped);
}

void SourceViewTest::findStartsAgain_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("newSource");
  QTest::addColumn<int>("end");  // TFindEnd
  QTest::addColumn<int>("offset");
  const int found = static_cast<int>(TFindEnd::Found);
  const int missing = static_cast<int>(TFindEnd::Missing);
  // After "ab" was found at 0 for line 3 of box 1, then at 4:
  QTest::newRow("same line again") << 1 << 3 << "ab" << false << found << 7;
  QTest::newRow("another line") << 1 << 4 << "ab" << false << found << 0;
  QTest::newRow("another box") << 2 << 3 << "ab" << false << found << 0;
  QTest::newRow("the line's text changed") << 1 << 3 << "b" << false << found << 1;
  QTest::newRow("a new page, the same text") << 1 << 3 << "ab" << true << found << 0;
  QTest::newRow("a text the page lacks") << 1 << 3 << "abc" << false << missing << 0;
  QTest::newRow("an empty line") << 1 << 3 << "" << false << missing << 0;
}

void SourceViewTest::findStartsAgain() {
  QFETCH(int, box);
  QFETCH(int, line);
  QFETCH(QString, text);
  QFETCH(bool, newSource);
  QFETCH(int, end);
  QFETCH(int, offset);
  const TShownText source{Shared("ab aab ab"), 100};
  TSourceFind find;
  find.Find(source, {1, 3}, "ab");
  find.Find(source, {1, 3}, "ab");
  const TShownText asked = newSource ? TShownText{Shared(*source.utf8), 100} : source;
  const TFound found = find.Find(asked, {box, line}, text.toStdString());
  QCOMPARE(static_cast<int>(found.end), end);
  if (found.end != TFindEnd::Missing) QCOMPARE(found.offset, static_cast<std::size_t>(offset));
  // A missing text is missing again: nothing to go round to.
  if (found.end == TFindEnd::Missing)
    QCOMPARE(find.Find(asked, {box, line}, text.toStdString()).end, TFindEnd::Missing);
}

void SourceViewTest::findMapsToTheView() {
  TSourceFind find;
  const TFound found = find.Find({Shared("x\r\nyyyyab"), 4}, {1, 0}, "ab");
  QCOMPARE(found.offset, std::size_t{7});
  QCOMPARE(found.view, (TViewSpan{7, 9}));  // "x", a break, "yyyy", a cut
}

QTEST_MAIN(SourceViewTest)
#include "SourceViewTest.moc"
