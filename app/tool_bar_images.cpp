/*
 * Draws button images into transparent pixmaps. The command plate is an antialiased rounded
 * rectangle with a darker outline of its colour and white bold text; the information label is a
 * framed pale rectangle with dark text. Both centre one line of Arial, sized in pixels.
 */
#include "app/tool_bar_images.h"

#include <QPainter>
#include <QPixmap>

namespace trevik {
namespace {

QPixmap Canvas(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void DrawLabel(QPainter& painter, const QRectF& area, const QString& label, int pixelSize, bool bold) {
  QFont font("Arial");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // Long names are narrowed to fit the plate.
  for (int stretch = 100; stretch > 60 && QFontMetricsF(font).horizontalAdvance(label) > area.width(); stretch -= 5)
    font.setStretch(stretch);
  painter.setFont(font);
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, label);
}

}  // namespace

QIcon CommandButtonImage(const QString& label, QColor plate) {
  QPixmap pixmap = Canvas(64, 32);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(plate.darker(160));
  painter.setBrush(plate);
  painter.drawRoundedRect(QRectF(1.5, 1.5, 61, 29), 5, 5);
  painter.setPen(Qt::white);
  DrawLabel(painter, QRectF(3, 2, 58, 28), label, 13, true);
  return QIcon(pixmap);
}

QIcon InfoButtonImage(const QString& label) {
  QPixmap pixmap = Canvas(48, 15);
  QPainter painter(&pixmap);
  painter.setPen(QColor(70, 90, 120));
  painter.setBrush(QColor(232, 238, 248));
  painter.drawRect(QRectF(0.5, 0.5, 47, 14));
  painter.setPen(QColor(20, 40, 90));
  DrawLabel(painter, QRectF(1, 0, 46, 15), label, 10, true);
  return QIcon(pixmap);
}

}  // namespace trevik
