// The block grid with real mouse events: the tip of a pressed cell, grid
// lines and scrolling by rows.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "app/block_map_ctrl.h"
#include "tests/gui/gui_test_main.h"

namespace trevik {
namespace {

TEST(BlockMap, PressShowsTheBlockTipUntilReleaseAndScrollingMovesByRows) {
  test::Application();
  CBlockMapCtrl grid;
  grid.resize(400, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.SetCellCount(8192, 0);
  grid.SetCellColor(300, Qt::red);
  EXPECT_EQ(grid.CellColor(300), QColor(Qt::red));
  EXPECT_EQ(grid.CellColor(301), QColor(252, 252, 252));
  const BlockGridLayout layout = grid.Layout();
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), layout.MaxPosition());
  EXPECT_EQ(grid.verticalScrollBar()->pageStep(), 2);

  QWidget* cells = grid.viewport();
  // Block 300: row 300 / columns, column 300 % columns.
  const QPoint block300(9 * (300 % layout.columns) + 4, 11 * (300 / layout.columns) + 5);
  QTest::mousePress(cells, Qt::LeftButton, {}, block300);
  EXPECT_EQ(grid.TipText(), "300(0x12c)");
  QTest::mouseRelease(cells, Qt::LeftButton, {}, block300);
  EXPECT_EQ(grid.TipText(), "");
  QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(9, 5));  // a grid line
  EXPECT_EQ(grid.TipText(), "");
  QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(9, 5));

  // Two rows down: the same point shows the block two rows further on.
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid.Position(), 2);
  QTest::mousePress(cells, Qt::LeftButton, {}, block300);
  EXPECT_EQ(grid.TipText().toStdString(), std::to_string(300 + 2 * layout.columns) + "(0x" +
                                              QString::number(300 + 2 * layout.columns, 16).toStdString() + ")");
  QTest::mouseRelease(cells, Qt::LeftButton, {}, block300);
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  EXPECT_EQ(grid.Position(), layout.MaxPosition());
}

}  // namespace
}  // namespace trevik
