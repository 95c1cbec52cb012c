// The window on the built-in default rig: Space starts a run, the rows show
// phase texts and then every disk's result.
#include <gtest/gtest.h>

#include <QAction>
#include <atomic>
#include <thread>
#include <QDir>
#include <QLineEdit>
#include <QComboBox>
#include <QHeaderView>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>

#include "app/about_dialog.h"
#include "app/column_tree_ctrl.h"
#include "app/core/record_texts.h"
#include "app/core/view_settings.h"
#include "app/main_frame.h"
#include "app/revert_mode_dialog.h"
#include "app/trevik_view.h"
#include "params/device_param_record.h"
#include "tests/gui/window_fixture.h"
#include "shared/platform/program_folder.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

class WindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WriteViewSettings(SixteenRowsWithCapacity());
  }
};

TEST_F(WindowTest, SpaceRunsTheDefaultRigFromPhaseTextsToResults) {
  // The emulated disks run their flows within milliseconds; each job first
  // shows a scan phase until the test lets it go on with the real flow.
  static std::atomic<bool> release{false};
  release = false;
  ConsoleLinks links = test::HoldStartUntil(release, PHASE_CHKBLK, 7);
  CMainFrame frame(std::move(links));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  CColumnTreeCtrl* list = view->List();
  ASSERT_EQ(list->topLevelItemCount(), 16);
  ASSERT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->headerItem()->text(0), "Device Tree List");
  EXPECT_EQ(list->headerItem()->text(2), "Capacity");
  EXPECT_EQ(view->PortItem(9)->text(0), "[ Port 10 ]");
  EXPECT_EQ(list->topLevelItem(9)->text(0), "[ Port 10 ]");  // natural order
  for (int port = 0; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "Ready") << port;
  EXPECT_EQ(view->PortItem(0)->text(2), "125MB");

  view->ProgressTimer().setInterval(1);
  QTest::keyClick(&frame, Qt::Key_Space);
  test::WaitForIdentification(view);
  ASSERT_TRUE(view->ProgressTimer().isActive()) << "Space did not start the run";
  EXPECT_EQ(view->PortItem(5)->text(1), "Start");
  // Every worker shows its phase at a tick after it has set it; on a loaded
  // machine the workers may need a while to get there.
  const auto allInPhase = [view] {
    for (int port = 0; port < 16; ++port)
      if (view->PortItem(port)->text(1) != "Chkblk 7%") return false;
    return true;
  };
  for (int i = 0; i < 10000 && !allInPhase(); ++i) QTest::qWait(1);
  for (int port = 0; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "Chkblk 7%") << port;
  release = true;
  for (int i = 0; i < 20000 && view->ProgressTimer().isActive(); ++i) QTest::qWait(1);
  ASSERT_FALSE(view->ProgressTimer().isActive()) << "the run did not end";
  for (int port : {0, 1, 4, 12}) EXPECT_EQ(view->PortItem(port)->text(1), "OK") << port;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(work_.File("Log.txt"))));
}

TEST_F(WindowTest, EscStopsAndColumnsFollowTheToolBar) {
  CMainFrame frame(DefaultConsoleLinks());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CTrevikView* view = frame.View();
  test::WaitForIdentification(view);
  frame.Action("column1")->trigger();  // USB VID/PID after Capacity
  ASSERT_EQ(view->List()->columnCount(), 4);
  EXPECT_EQ(view->List()->headerItem()->text(3), "USB VID/PID");
  frame.Action("column0")->trigger();  // hide Capacity: VID/PID moves to 2
  EXPECT_EQ(view->List()->headerItem()->text(2), "USB VID/PID");
  EXPECT_EQ(view->PortItem(0)->text(2), QString::fromStdString(VidPidText(*g_deviceList[0])));

  frame.Action("start")->trigger();
  test::WaitForIdentification(view);
  ASSERT_TRUE(view->ProgressTimer().isActive());
  frame.Action("stop")->trigger();
  EXPECT_EQ(g_stopFlag.load(), 1);
  view->ProgressTimer().setInterval(1);
  for (int i = 0; i < 20000 && view->ProgressTimer().isActive(); ++i) QTest::qWait(1);
  EXPECT_FALSE(view->ProgressTimer().isActive());
  frame.close();
  auto saved = LoadViewSettings(work_.File("frm.set"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->show[COL_CAPACITY], 0);
  EXPECT_EQ(saved->show[COL_VID_PID], 1);
  EXPECT_EQ(saved->columnWidth[COL_VID_PID], 80);
}

TEST_F(WindowTest, RightDoubleClickOnTheFrameUnlocksEnumerateAndSpecific) {
  CMainFrame frame(DefaultConsoleLinks());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  test::WaitForIdentification(frame.View());
  g_enumerateEnabled = g_specificEnabled = 0;
  frame.Action("erase")->trigger();  // locked: nothing starts
  EXPECT_FALSE(frame.View()->ProgressTimer().isActive());
  QTest::mouseDClick(frame.menuBar(), Qt::RightButton, {}, QPoint(400, 5));
  EXPECT_EQ(g_enumerateEnabled, 1);
  EXPECT_EQ(g_specificEnabled, 0);
  frame.Action("specific")->setChecked(true);
  QTest::mouseDClick(frame.statusBar(), Qt::RightButton);
  EXPECT_EQ(g_specificEnabled, 1);
  frame.Action("enumerate")->trigger();
  test::WaitForIdentification(frame.View());
  EXPECT_EQ(g_enumerateEnabled, 0);
  EXPECT_EQ(g_deviceList.size(), 16u);
  EXPECT_EQ(frame.View()->PortItem(3)->text(1), "Ready");
  frame.Action("specific")->setChecked(false);
  EXPECT_EQ(g_specificEnabled, 0);
}

TEST_F(WindowTest, RestoreModeDialogChoices) {
  {
    CRevertModeDlg dialog;
    dialog.accept();
    EXPECT_EQ(g_restoreMode.load(), kRestoreNormal);
  }
  {
    CRevertModeDlg dialog;
    dialog.Combo()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(g_restoreMode.load(), kRestoreComplete);
  }
  {
    CRevertModeDlg dialog;
    dialog.Combo()->lineEdit()->setText("Norm");  // typed: no entry selected
    dialog.accept();
    EXPECT_EQ(g_restoreMode.load(), kRestoreComplete);
  }
  {
    CRevertModeDlg dialog;
    dialog.reject();
    EXPECT_EQ(g_restoreMode.load(), 0);
  }
  CAboutDlg about;
  EXPECT_TRUE(about.ProductLine().startsWith("Trevik Application  Version 1, 0, 0"));
  EXPECT_TRUE(about.ProductLine().endsWith("(Build 0)"));
}

TEST_F(WindowTest, ListSortsNaturallyAndElidesCells) {
  CColumnTreeCtrl list;
  list.InsertColumn(0, "Device Tree List", 0, 120);
  for (const char* text : {"Port 9", "Port 10", "Port 2"}) list.InsertItem(text, 0);
  list.SortItems(0, true);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Port 2");
  EXPECT_EQ(list.topLevelItem(2)->text(0), "Port 10");
  list.SortItems(0, false);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Port 10");
  // Header clicks: unsorted goes ascending, ascending goes descending.
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QHeaderView* header = list.header();
  const QPoint section0(header->sectionViewportPosition(0) + 20, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Port 2");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Port 10");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Port 2");
  // Enter and the keypad's Enter ask for the analysis of the current row.
  list.topLevelItem(1)->setData(0, Qt::UserRole + 2, 8);
  list.setCurrentItem(list.topLevelItem(1));
  QSignalSpy asked(&list, &CColumnTreeCtrl::analysisRequested);
  QTest::keyClick(&list, Qt::Key_Return);
  QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(&list, Qt::Key_A);
  ASSERT_EQ(asked.count(), 2);
  EXPECT_EQ(asked.at(0).at(0).toInt(), 8);
  // An apostrophe in a cell is just a character.
  QTreeWidgetItem* item = list.topLevelItem(0);
  list.InsertColumn(1, "Status", 1, 120);
  list.SetItemText(item, 1, "it's");
  EXPECT_EQ(list.GetItemText(item, 1), "it's");
  EXPECT_EQ(list.GetItemText(item, 0), "Port 2");
}

}  // namespace
}  // namespace trevik
