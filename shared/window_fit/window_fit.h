#pragma once
// Keeps a top-level window on the screen it opens on: a place stored on a
// larger screen, or a window widened after it was placed, never puts its
// title bar or its far edge off the screen.
#include <QRect>
#include <QSize>

class QWidget;

namespace trevik {

// A rectangle moved (and shrunk when needed) to lie within `screen`.
QRect ClampToScreen(const QRect& rect, const QRect& screen);

// Moves `window` (shrinking it when it is larger) so that all of it, the
// window manager's frame included, lies in the free area of the screen
// under it. A frame not known yet counts as borders and a title bar; once
// the window manager has framed the window, it is fitted again with the
// frame it really got.
void FitToScreen(QWidget* window);

// The largest client size that fits the free area of the window's screen
// with its frame (or, not known yet, borders and a title bar).
QSize RoomOnScreen(const QWidget* window);

}  // namespace trevik
