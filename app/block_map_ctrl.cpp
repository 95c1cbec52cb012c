/*
 * Draws a scrollable grid of coloured cells, one per block counted from a base block number, and
 * shows a block's tip while the left button is held on its cell. The scroll bar's value is a row
 * number, so the first cell drawn is that row times the layout's column count. Resizing recomputes
 * the layout and the scroll range, and scrolling only repaints. SetCellCount must come first,
 * because it sizes the colour list that SetCellColor and CellColor index by block minus base.
 */
#include "app/block_map_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace trevik {
namespace {

const QColor kUnmarked(252, 252, 252);

}  // namespace

CBlockMapCtrl::CBlockMapCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::StyledPanel);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::PointingHandCursor);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setPageStep(2);
}

void CBlockMapCtrl::SetCellCount(uint32_t count, uint32_t base) {
  colors_.assign(count, kUnmarked);
  base_ = base;
  UpdateScrollRange();
  viewport()->update();
}

void CBlockMapCtrl::SetCellColor(uint32_t block, QColor color) {
  // Blocks outside the range are ignored, and no repaint is scheduled here: with base 100 and 50
  // cells, block 120 sets cell 20, while 99 and 150 change nothing.
  if (block >= base_ && block - base_ < colors_.size()) colors_[block - base_] = color;
}

QColor CBlockMapCtrl::CellColor(uint32_t block) const {
  return block >= base_ && block - base_ < colors_.size() ? colors_[block - base_] : QColor();
}

int CBlockMapCtrl::Position() const { return verticalScrollBar()->value(); }

BlockGridLayout CBlockMapCtrl::Layout() const {
  return BlockGridLayout::For(viewport()->width(), viewport()->height(), CellCount());
}

void CBlockMapCtrl::UpdateScrollRange() { verticalScrollBar()->setRange(0, Layout().MaxPosition()); }

void CBlockMapCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

void CBlockMapCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CBlockMapCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  const BlockGridLayout layout = Layout();
  const uint64_t first = uint64_t(Position()) * layout.columns;
  // One row past the visible ones is drawn so a partly shown bottom row is filled: with 10
  // columns, position 3 and 5 visible rows, cells 30 to 89 are drawn, or fewer if the count ends
  // sooner.
  const uint64_t last = std::min<uint64_t>(CellCount(), first + uint64_t(layout.visibleRows + 1) * layout.columns);
  painter.setPen(QColor(128, 128, 128));
  for (uint64_t cell = first; cell < last; ++cell) {
    const int row = static_cast<int>((cell - first) / layout.columns);
    const int column = static_cast<int>(cell % layout.columns);
    // Each cell is inset by one pixel per side, which leaves a two-pixel grid line between
    // neighbours.
    const QRect frame(kCellWidth * column + 1, kCellHeight * row + 1, kCellWidth - 2, kCellHeight - 2);
    painter.setBrush(colors_[cell]);
    painter.drawRect(frame);
  }
  if (tipText_.isEmpty()) return;
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.drawRect(tipRect_.adjusted(0, 0, -1, -1));
  QFont font("Verdana");
  font.setPointSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(tipRect_, Qt::AlignCenter | Qt::TextSingleLine, tipText_);
}

void CBlockMapCtrl::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const QPoint point = event->position().toPoint();
  // CellAt counts from cell 0, so the block number is that index plus base.
  const std::optional<uint32_t> cell = Layout().CellAt(point.x(), point.y(), Position());
  if (event->button() == Qt::RightButton) {
    if (cell) emit cellRightClicked(*cell + base_);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (!cell) {
    // A press on a grid line clears the tip; one beyond the last block
    // changes nothing.
    if (point.x() % kCellWidth == 0 || point.y() % kCellHeight == 0) tipText_.clear();
    return;
  }
  tipText_ = QString::fromStdString(BlockTipText(*cell + base_));
  // The tip's place comes from BlockTipRect, given the press point, the text's length and the
  // viewport size.
  const TipRect tip = BlockTipRect(point.x(), point.y(), static_cast<size_t>(tipText_.size()), viewport()->width(),
                                   viewport()->height());
  tipRect_ = QRect(tip.left, tip.top, tip.width, tip.height);
  // Only the tip's area is repainted, not the whole grid.
  viewport()->update(tipRect_);
}

void CBlockMapCtrl::mouseReleaseEvent(QMouseEvent*) {
  if (tipText_.isEmpty()) return;
  tipText_.clear();
  viewport()->update(tipRect_);
}

}  // namespace trevik
