#include "dismisser/tray_icon.h"

#include <QPainter>
#include <QPixmap>

namespace trevik {
namespace {

constexpr int kTipLength = 127;  // the longest tip a tray shows
constexpr int kRetryMs = 1000;

// A small plug with a check mark, drawn rather than shipped.
QIcon DrawIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(40, 90, 170));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(6, 2, 20, 18, 3, 3);
  painter.drawRect(11, 20, 10, 9);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawLine(10, 11, 14, 15);
  painter.drawLine(14, 15, 22, 7);
  return QIcon(pixmap);
}

}  // namespace

TrayIcon::TrayIcon(const QString& tip, QObject* parent) : QObject(parent) {
  icon_.setIcon(DrawIcon());
  icon_.setToolTip(tip.left(kTipLength));
  connect(&retry_, &QTimer::timeout, this, &TrayIcon::Follow);
  retry_.start(kRetryMs);
  Follow();
}

void TrayIcon::Remove() {
  retry_.stop();
  icon_.hide();
}

void TrayIcon::Follow() {
  const bool trayIsThere = QSystemTrayIcon::isSystemTrayAvailable();
  if (trayIsThere && !trayWasThere_) {
    // A tray that (re)appeared knows nothing of the icon: add it anew.
    icon_.hide();
    icon_.show();
  }
  trayWasThere_ = trayIsThere;
}

}  // namespace trevik
