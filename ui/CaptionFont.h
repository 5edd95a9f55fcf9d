// The window's font: the desktop's sans font, at the largest pixel size at
// which every caption fits the place the form gives it.
#pragma once

#include <QFont>
#include <QSize>
#include <vector>

class QWidget;

namespace morvane {

// Largest size tried: the form was laid out for a font 11 pixels high.
inline constexpr int LargestCaptionPixels = 11;
// Smallest size tried: below it Cyrillic letters run together.
inline constexpr int SmallestCaptionPixels = 7;

// A control whose caption must fit in room (its own size, or the space up to
// the next control for a label that sizes itself).
struct TCaptionRoom {
  QWidget* widget;
  QSize room;
};

// Sets the font on window (its controls inherit it) at the largest size at
// which each control's size hint fits its room, and returns that size. When
// even the smallest size does not fit, that one is set and a warning logged.
int FitCaptionFont(QWidget& window, const std::vector<TCaptionRoom>& rooms);

// The size a caption needs: the size hint of tab bars (whose minimum counts
// on scroll buttons), the minimum size of every other control.
QSize CaptionNeed(const QWidget& widget);

}  // namespace morvane
