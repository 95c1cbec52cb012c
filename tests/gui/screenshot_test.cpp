// Pictures of the window during and after a run and of the flash analysis,
// for a person to look at: written only when TREVIK_SCREENSHOT_DIR names a
// folder (run under Xvfb for real fonts).
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/block_map_ctrl.h"
#include "app/column_tree_ctrl.h"
#include "app/flash_analysis_dlg.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

class Screenshots : public test::WindowFixture {};

TEST_F(Screenshots, WindowDuringAndAfterARunAndTheAnalysis) {
  const char* folder = std::getenv("TREVIK_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "TREVIK_SCREENSHOT_DIR not set";
  const QString out = QString::fromLocal8Bit(folder);
  std::filesystem::copy_file(std::getenv("TREVIK_SCREENSHOT_SETTINGS") ? std::string(std::getenv("TREVIK_SCREENSHOT_SETTINGS")) : std::string(TREVIK_TEST_SOURCE_DIR) + "/../res/work/frm.set", work_.File("frm.set"),
                             std::filesystem::copy_options::overwrite_existing);
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) {
    std::memcpy(p->StartSerial, "0A0000000000F0", sizeof p->StartSerial);
    p->SNInterval = 1;
  }
  static std::atomic<bool> release{false};
  release = false;
  CMainFrame frame(test::HoldStartUntil(release, PHASE_CHKBLK, 40));
  frame.resize(std::getenv("TREVIK_SCREENSHOT_WIDTH") ? std::atoi(std::getenv("TREVIK_SCREENSHOT_WIDTH")) : 1260, 900);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  test::WaitForIdentification(frame.View());
  frame.View()->ProgressTimer().setInterval(5);
  frame.Action("toolStart")->trigger();
  test::WaitForIdentification(frame.View());
  QTest::qWait(100);
  ASSERT_TRUE(frame.grab().save(out + "/window_running.png"));
  release = true;
  for (int i = 0; i < 20000 && frame.View()->ProgressTimer().isActive(); ++i) QTest::qWait(1);
  QTest::qWait(50);
  ASSERT_TRUE(frame.grab().save(out + "/window_done.png"));

  // A scan leaves every disk's bad blocks for the analysis.
  frame.Action("toolScanBlock")->trigger();
  test::WaitForIdentification(frame.View());
  for (int i = 0; i < 20000 && frame.View()->ProgressTimer().isActive(); ++i) QTest::qWait(1);

  bool grabbed = false;
  frame.View()->runDialog = [&](QDialog& dialog) {
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    auto& analysis = static_cast<CFlashAnalysisDlg&>(dialog);
    QWidget* grid = analysis.Grid()->viewport();
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(9 * 37 + 4, 5));
    QTest::qWait(50);
    grabbed = dialog.grab().save(out + "/analysis.png");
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
