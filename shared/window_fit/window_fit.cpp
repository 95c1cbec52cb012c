/*
 * Keeps a top-level window, frame included, inside the free area of its screen. `FitToScreen` fits
 * it at once with its real frame, or with an estimate when none is known yet. In that case it
 * attaches one `FitWhenFramed` child, found again by object name so that a second one is never
 * added. On the first Move, Resize or Show after a frame appears, that child detaches and refits
 * with the real frame. `ClampToScreen` does the geometry, and `RoomOnScreen` gives the largest
 * client size.
 */
#include "shared/window_fit/window_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace trevik {
namespace {

QMargins FrameOf(const QWidget* window) {
  const QRect inner = window->geometry(), outer = window->frameGeometry();
  // The margins are null until the window manager has framed the window.
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

// Borders and a title bar, for a framed window whose frame is not known yet.
QMargins LikelyFrame(const QWidget* window) {
  if (window->windowFlags() & Qt::FramelessWindowHint) return {};
  constexpr int kBorder = 8;
  return QMargins(kBorder, kBorder + window->style()->pixelMetric(QStyle::PM_TitleBarHeight), kBorder, kBorder);
}

constexpr char kFitWhenFramed[] = "fitWhenFramed";

void Fit(QWidget* window, const QMargins& frame) {
  // The window manager owns the geometry of a maximized, minimized or full-screen window.
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  // Works on the outer rectangle and takes the frame back off: the screen is the one under its
  // centre, else the window's own.
  const QRect outer = window->geometry() + frame;
  const QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QRect fitted = ClampToScreen(outer, screen->availableGeometry()) - frame;
  // Setting only a changed geometry avoids needless move and resize events.
  if (fitted != window->geometry()) window->setGeometry(fitted);
}

// Fits the window again, once, as soon as its frame is known.
class FitWhenFramed : public QObject {
 public:
  // Parented to the window, so it goes with it if no frame ever comes.
  explicit FitWhenFramed(QWidget* window) : QObject(window) {
    setObjectName(kFitWhenFramed);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show) return false;
    auto* window = static_cast<QWidget*>(watched);
    const QMargins frame = FrameOf(window);
    // Returning false lets every event through; the filter keeps waiting while hidden or unframed.
    if (frame.isNull() || !window->isVisible()) return false;
    // It is deleted later, not here, because it is still inside its own filter call.
    deleteLater();
    window->removeEventFilter(this);
    Fit(window, frame);
    return false;
  }
};

}  // namespace

QRect ClampToScreen(const QRect& rect, const QRect& screen) {
  // For a 2000x900 rect at (100,100) on a 1920x1080 screen at (0,0), the size is bounded to
  // 1920x900. Right is 2019, past 1919, so the rect moves to left 0. Left and top are fixed last,
  // so the title bar wins over the far edge.
  QRect r(rect.topLeft(), rect.size().boundedTo(screen.size()));
  if (r.right() > screen.right()) r.moveRight(screen.right());
  if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
  if (r.left() < screen.left()) r.moveLeft(screen.left());
  if (r.top() < screen.top()) r.moveTop(screen.top());
  return r;
}

QSize RoomOnScreen(const QWidget* window) {
  QMargins frame = FrameOf(window);
  if (frame.isNull()) frame = LikelyFrame(window);
  const QScreen* screen = window->screen();
  // With no screen there is no limit.
  if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QRect available = screen->availableGeometry();
  return available.size().shrunkBy(frame);
}

void FitToScreen(QWidget* window) {
  const QMargins frame = FrameOf(window);
  // A known frame, or a frameless window, needs no later refit.
  if (!frame.isNull() || (window->windowFlags() & Qt::FramelessWindowHint)) return Fit(window, frame);
  Fit(window, LikelyFrame(window));
  if (!window->findChild<QObject*>(kFitWhenFramed, Qt::FindDirectChildrenOnly)) new FitWhenFramed(window);
}

}  // namespace trevik
