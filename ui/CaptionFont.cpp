/*
 * Tries pixel sizes from largest to smallest and stops at the first at which all listed controls
 * fit; an empty list fits at once.
 */
#include "ui/CaptionFont.h"

#include <QFontDatabase>
#include <QTabBar>
#include <QWidget>
#include <QtDebug>

#include <algorithm>

namespace morvane {
namespace {

bool AllFit(const std::vector<TCaptionRoom>& rooms) {
  return std::all_of(rooms.begin(), rooms.end(), [](const TCaptionRoom& place) {
    const QSize need = CaptionNeed(*place.widget);
    return need.width() <= place.room.width() && need.height() <= place.room.height();
  });
}

}  // namespace

QSize CaptionNeed(const QWidget& widget) {
  if (qobject_cast<const QTabBar*>(&widget)) return widget.sizeHint();
  return widget.minimumSizeHint();
}

int FitCaptionFont(QWidget& window, const std::vector<TCaptionRoom>& rooms) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (int pixels = LargestCaptionPixels; pixels >= SmallestCaptionPixels; --pixels) {
    font.setPixelSize(pixels);
    // The font must be set before measuring, since the controls' size hints follow the font they
    // inherit. If nothing fits, the last pass has already left the smallest size set.
    window.setFont(font);
    if (AllFit(rooms)) return pixels;
  }
  qWarning("morvane2: captions do not fit even at %d pixels", SmallestCaptionPixels);
  return SmallestCaptionPixels;
}

}  // namespace morvane
