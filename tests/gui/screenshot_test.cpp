// Pictures of the window during and after a run and of the flash analysis:
// written into TREVIK_SCREENSHOT_DIR for a person to look at (run under Xvfb
// for real fonts), else into the test's own folder, and read back to check
// that they show each row's state and each block's colour.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <thread>

#include "app/block_map_ctrl.h"
#include "app/column_tree_ctrl.h"
#include "app/core/flash_analysis.h"
#include "app/flash_analysis_dlg.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

class Screenshots : public test::WindowFixture {};

// The fills of the row icons: running (the four places of the moving dot),
// passed and failed.
const std::initializer_list<QColor> kRunningFills = {QColor(250, 200, 40), QColor(250, 170, 40),
                                                     QColor(250, 140, 40), QColor(250, 110, 40)};
const QColor kPassedFill(40, 170, 70);
const QColor kFailedFill(220, 40, 40);
// The block map's cells: a bad block red, every other block light grey.
const QColor kBadBlockCell(255, 0, 0);
const QColor kGoodBlockCell(252, 252, 252);
// The factory-bad blocks of port 0's disk in the default rig
// (res/rigs/default.ini): what its scan leaves marked.
const std::set<uint32_t> kPort0BadBlocks = {37, 4100};

// Pixels of `picture` inside `area` that hold exactly one of `colors`.
int PixelsOf(const QImage& picture, const QRect& area, std::initializer_list<QColor> colors) {
  int count = 0;
  const QRect inside = area & picture.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      for (const QColor& color : colors) count += picture.pixelColor(x, y) == color;
  return count;
}

// The saved picture of `widget`, read back from its file.
QImage SavedPicture(const QString& file, const QWidget& widget) {
  QImage picture(file);
  EXPECT_EQ(picture.size(), widget.size()) << file.toStdString();
  return picture.convertToFormat(QImage::Format_RGB32);
}

// Where the state icon of a port's row stands in the frame's picture: the
// start of its first cell.
QRect IconArea(CMainFrame& frame, int port) {
  CColumnTreeCtrl* list = frame.View()->List();
  const QRect row = list->visualItemRect(frame.View()->PortItem(port));
  const QRect icon(row.topLeft(), QSize(std::min(40, list->columnWidth(0)), row.height()));
  EXPECT_TRUE(list->viewport()->rect().contains(icon)) << "row of port " << port << " out of view";
  return QRect(list->viewport()->mapTo(&frame, icon.topLeft()), icon.size());
}

// An icon's 11 x 9 fill leaves well over this many pixels of its colour.
constexpr int kIconFillPixels = 30;

// Every whole cell of the grid outside the block tip shows its block's
// colour as the rig's bad blocks give it, and the tip names block 37.
void CheckAnalysisPicture(const QString& file, CFlashAnalysisDlg& dialog) {
  const QImage picture = SavedPicture(file, dialog);
  CBlockMapCtrl* grid = dialog.Grid();
  EXPECT_EQ(grid->TipText().toStdString(), "37(0x25)");
  const TipRect t = BlockTipRect(kCellWidth * 37 + 4, 5, static_cast<size_t>(grid->TipText().size()),
                                 grid->viewport()->width(), grid->viewport()->height());
  const QRect tip(t.left, t.top, t.width, t.height);
  const BlockGridLayout layout = grid->Layout();
  ASSERT_GT(layout.columns, 37);
  int checked = 0;
  for (uint32_t cell = 0; cell < layout.cellCount && cell < uint32_t(layout.columns * layout.visibleRows); ++cell) {
    // A pixel inside the cell's frame, left of its middle.
    const QPoint inside(kCellWidth * int(cell % layout.columns) + 2, kCellHeight * int(cell / layout.columns) + 5);
    if (tip.contains(inside)) continue;
    const QPoint at = grid->viewport()->mapTo(&dialog, inside);
    const QColor due = kPort0BadBlocks.count(cell) ? kBadBlockCell : kGoodBlockCell;
    EXPECT_EQ(picture.pixelColor(at), due) << "block " << cell;
    ++checked;
  }
  EXPECT_GT(checked, 37);
  EXPECT_EQ(picture.pixelColor(grid->viewport()->mapTo(&dialog, QPoint(kCellWidth * 37 + 2, 5))), kBadBlockCell);
}

TEST_F(Screenshots, WindowDuringAndAfterARunAndTheAnalysis) {
  const char* folder = std::getenv("TREVIK_SCREENSHOT_DIR");
  const QString out = folder && *folder ? QString::fromLocal8Bit(folder) : QString::fromStdString(work_.path());
  std::filesystem::copy_file(std::getenv("TREVIK_SCREENSHOT_SETTINGS") ? std::string(std::getenv("TREVIK_SCREENSHOT_SETTINGS")) : std::string(TREVIK_TEST_SOURCE_DIR) + "/../res/work/frm.set", work_.File("frm.set"),
                             std::filesystem::copy_options::overwrite_existing);
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
    std::memcpy(p->StartSerial, "0A0000000000F0", sizeof p->StartSerial);
    p->SNInterval = 1;
  }
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 40));
  frame.resize(std::getenv("TREVIK_SCREENSHOT_WIDTH") ? std::atoi(std::getenv("TREVIK_SCREENSHOT_WIDTH")) : 1260, 1000);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  test::WaitForIdentification(frame.View());
  frame.View()->ProgressTimer().setInterval(5);
  frame.Action("toolStart")->trigger();
  test::WaitForIdentification(frame.View());
  QTest::qWait(100);
  ASSERT_TRUE(frame.grab().save(out + "/window_running.png"));
  const QImage running = SavedPicture(out + "/window_running.png", frame);
  for (int port = 0; port < 16; ++port) {
    ASSERT_EQ(frame.View()->PortItem(port)->text(1), "Chkblk 40%") << port;
    EXPECT_GT(PixelsOf(running, IconArea(frame, port), kRunningFills), kIconFillPixels) << port;
  }
  ReleaseStart();
  ASSERT_TRUE(RunEnds(frame));
  QTest::qWait(50);
  ASSERT_TRUE(frame.grab().save(out + "/window_done.png"));
  const QImage done = SavedPicture(out + "/window_done.png", frame);
  // Every disk of the default rig passes its flow.
  for (int port = 0; port < 16; ++port) {
    EXPECT_EQ(frame.View()->PortItem(port)->text(1), "OK") << port;
    EXPECT_GT(PixelsOf(done, IconArea(frame, port), {kPassedFill}), kIconFillPixels) << port;
    EXPECT_EQ(PixelsOf(done, IconArea(frame, port), {kFailedFill}), 0) << port;
    EXPECT_EQ(PixelsOf(done, IconArea(frame, port), kRunningFills), 0) << port;
  }

  // A scan leaves every disk's bad blocks for the analysis.
  frame.Action("toolScanBlock")->trigger();
  test::WaitForIdentification(frame.View());
  ASSERT_TRUE(RunEnds(frame));

  bool grabbed = false;
  frame.View()->runDialog = [&](QDialog& dialog) {
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    auto& analysis = static_cast<CFlashAnalysisDlg&>(dialog);
    QWidget* grid = analysis.Grid()->viewport();
    // A press on the cell of block 37, a bad block of port 0's disk in the rig.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(kCellWidth * 37 + 4, 5));
    QTest::qWait(50);
    grabbed = dialog.grab().save(out + "/analysis.png");
    CheckAnalysisPicture(out + "/analysis.png", analysis);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(9 * 37 + 4, 5));
    return 0;
  };
  CColumnTreeCtrl* list = frame.View()->List();
  list->setFocus();
  list->setCurrentItem(frame.View()->PortItem(0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(grabbed);
}

}  // namespace
}  // namespace trevik
