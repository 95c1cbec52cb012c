#pragma once
// The block grid of the flash analysis: one 9 x 11 pixel cell per block,
// light grey until coloured, scrolled by rows; a press on a cell shows the
// block's number as a tip until the button is released.
#include <QAbstractScrollArea>
#include <QColor>
#include <vector>

#include "app/core/flash_analysis.h"

namespace trevik {

class CBlockMapCtrl : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CBlockMapCtrl(QWidget* parent = nullptr);

  // Every cell light grey; `base` is the block number of cell 0.
  void SetCellCount(uint32_t count, uint32_t base);
  void SetCellColor(uint32_t block, QColor color);
  uint32_t CellCount() const { return static_cast<uint32_t>(colors_.size()); }
  QColor CellColor(uint32_t block) const;
  int Position() const;
  BlockGridLayout Layout() const;
  // The tip shown now, empty when none.
  const QString& TipText() const { return tipText_; }

 signals:
  // A right click on a cell.
  void cellRightClicked(uint32_t block);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollRange();

  std::vector<QColor> colors_;
  uint32_t base_ = 0;
  QString tipText_;
  QRect tipRect_;
};

}  // namespace trevik
