#include "ui/GroupBox.h"

#include <qdrawutil.h>
#include <QPainter>

namespace morvane {
namespace {
// The title starts this far in from the frame's left edge, with this much
// clear space on either side of its text.
constexpr int TitleIndent = 6;
constexpr int TitlePadding = 2;
}  // namespace

void TGroupBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  // An etched line; styles draw their own group frame below the title.
  qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(),
                 /*sunken=*/true, /*lineWidth=*/1);

  const QRect text(TitleIndent + TitlePadding, 0, metrics.horizontalAdvance(title()),
                   metrics.height());
  painter.fillRect(text.adjusted(-TitlePadding, 0, TitlePadding, 0),
                   palette().color(backgroundRole()));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

}  // namespace morvane
