// How long the window's thread is held when a large page goes into a result
// box: a plain box given the whole text at once against TResultBox, which
// cuts over-long lines and fills piece by piece. Prints the longest single
// hold (one turn of the event loop) for each, and their ratio, from one run.
//
// Then how long a double-click on a result holds it when the text is at the
// page's end: the document's own search from the top against the search of
// the exact text with the found place mapped to the view (TSourceFind), the
// first click and the next one (which goes round to the same place). The
// find bar's search (TTextFind, case-blind: the first one folds the page)
// against the document's case-blind search, the same way.
//
// Then a copy of the whole box (Ctrl+A, Ctrl+C): a plain box's own copy of
// its document against TResultBox's copy of the exact text, which maps the
// selection back to the text first.
//
//   QT_QPA_PLATFORM=offscreen build/ui/morvane2_box_bench
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/text/TextFind.h"
#include "ui/ResultBox.h"
#include "ui/SourceFind.h"

namespace {

using morvane::TResultBox;

constexpr qsizetype PageChars = 20 * 1024 * 1024;
const QString Line =
    QStringLiteral("<p>Строка <a href=\"http://www.example.com/p\">ссылка</a></p>");

QString Page(bool one_line) {
  QString page;
  page.reserve(PageChars + Line.size() + 2);
  while (page.size() < PageChars) page += one_line ? Line : Line + QStringLiteral("\r\n");
  return page;
}

// The longest time between two turns of the event loop while work runs,
// measured by a zero timer, until done() says the box has all its text and
// has painted it.
qint64 LongestHoldMs(const std::function<void()>& work, const std::function<bool()>& done) {
  QElapsedTimer since_turn;
  qint64 longest = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longest = std::max(longest, since_turn.restart()); });
  ticker.start(0);
  since_turn.start();
  work();
  longest = std::max(longest, since_turn.restart());
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::processEvents();  // the paint after the last piece
  return std::max(longest, since_turn.elapsed());
}

qint64 PlainBoxHold(const QString& page) {
  QPlainTextEdit box;
  box.setLineWrapMode(QPlainTextEdit::NoWrap);
  box.resize(425, 400);
  box.show();
  return LongestHoldMs([&] { box.setPlainText(page); }, [] { return true; });
}

qint64 ResultBoxHold(const QString& page) {
  TResultBox box;
  box.resize(425, 400);
  box.show();
  const auto text = std::make_shared<const std::string>(page.toStdString());
  return LongestHoldMs([&] { box.SetText(text); }, [&] { return !box.Filling(); });
}

qint64 ElapsedMs(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.elapsed();
}

void CompareFinds(const char* what, const QString& page) {
  const QString needle = QStringLiteral("last@example.org");
  const auto source = std::make_shared<const std::string>((page + needle).toStdString());
  TResultBox box;
  box.resize(425, 400);
  box.show();
  box.SetText(source);
  while (box.Filling()) QCoreApplication::processEvents(QEventLoop::AllEvents);

  const qint64 plain = ElapsedMs([&] { box.setTextCursor(box.document()->find(needle)); });
  morvane::TSourceFind find;
  const morvane::TShownText shown{source, TResultBox::DisplayLineLimit};
  const auto ours = [&] { box.ShowSpan(find.Find(shown, {1, 0}, needle.toStdString()).view); };
  const qint64 first = ElapsedMs(ours);
  const qint64 next = ElapsedMs(ours);
  std::printf("%-28s document find %5lld ms   exact find %4lld ms, next %4lld ms   ratio %.1f\n",
              what, static_cast<long long>(plain), static_cast<long long>(first),
              static_cast<long long>(next),
              static_cast<double>(plain) / static_cast<double>(std::max<qint64>(first, 1)));

  box.moveCursor(QTextCursor::Start);
  const QString typed = QStringLiteral("LAST@Example.ORG");
  const qint64 plain_blind = ElapsedMs([&] { box.setTextCursor(box.document()->find(typed)); });
  morvane::TTextFind bar;
  const auto bar_find = [&] {
    const auto found = bar.Find(source, typed.toStdString(), 0, morvane::TFindWay::Forward,
                                morvane::TLetterCase::Ignored);
    box.ShowSpan(box.SpanOfBytes(found->offset, found->offset + typed.size()), false);
  };
  const qint64 bar_first = ElapsedMs(bar_find);
  const qint64 bar_next = ElapsedMs(bar_find);
  std::printf("%-28s document find, any case %5lld ms   find bar %4lld ms, next %4lld ms\n", what,
              static_cast<long long>(plain_blind), static_cast<long long>(bar_first),
              static_cast<long long>(bar_next));
}

void CompareCopies(const char* what, const QString& page) {
  QPlainTextEdit plain;
  plain.setPlainText(page);
  plain.selectAll();
  const qint64 plain_ms = ElapsedMs([&] { plain.copy(); });
  const qsizetype plain_chars = QApplication::clipboard()->text().size();

  TResultBox box;
  box.SetText(std::make_shared<const std::string>(page.toStdString()));
  while (box.Filling()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  box.selectAll();
  const qint64 ours = ElapsedMs([&] { box.copy(); });
  const qsizetype ours_chars = QApplication::clipboard()->text().size();
  std::printf("%-28s plain box copy %5lld ms (%lld chars)   result box copy %5lld ms (%lld chars, "
              "exact %s)\n",
              what, static_cast<long long>(plain_ms), static_cast<long long>(plain_chars),
              static_cast<long long>(ours), static_cast<long long>(ours_chars),
              QApplication::clipboard()->text() == page ? "yes" : "no");
}

void Compare(const char* what, const QString& page) {
  const qint64 plain = PlainBoxHold(page);
  const qint64 ours = ResultBoxHold(page);
  std::printf("%-28s plain box %6lld ms   result box %6lld ms   ratio %.1f\n", what,
              static_cast<long long>(plain), static_cast<long long>(ours),
              static_cast<double>(plain) / static_cast<double>(std::max<qint64>(ours, 1)));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::printf("longest hold of the window's thread, 20 MiB page\n");
  Compare("page of short lines", Page(false));
  Compare("page on one line", Page(true));
  std::printf("double-click on a result at the end of a 20 MiB page\n");
  CompareFinds("page of short lines", Page(false));
  CompareFinds("page on one line", Page(true));
  std::printf("copy of the whole box, 20 MiB page\n");
  CompareCopies("page of short lines", Page(false));
  CompareCopies("page on one line", Page(true));
  return 0;
}
