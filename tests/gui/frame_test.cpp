// The main frame with real mouse and key events: the flash analysis of a
// scanned disk, the tool bars, the status text and the saved placement.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shared/window_fit/window_fit.h"
#include "app/block_map_ctrl.h"
#include "app/column_tree_ctrl.h"
#include "app/flash_analysis_dlg.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/devlnk_api.h"
#include "devlink/emulator/emulator_control.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

// What a run of the analysis dialog showed.
struct ShownAnalysis {
  int runs = 0;
  QString total;
  QStringList chip0;  // Z0-Z15 of chip 0
  QString chip1z0;
  uint32_t cells = 0;
  std::vector<uint32_t> redCells;
};

// Presses `key` on the frame and answers Cancel to the question it asks;
// the question's text, or empty when it asked none.
QString QuestionAfterKey(CMainFrame& frame, Qt::Key key) {
  QString text;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
  });
  answer.start(5);
  // The frame's keys reach it while it is the active window; a closed
  // question box hands that back later.
  frame.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTest::keyClick(&frame, key);
  return text;
}

class FrameTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ViewSettings settings = SixteenRowsWithCapacity();
    settings.show[COL_FLASH_ID] = 1;
    WriteViewSettings(settings);
  }

  std::unique_ptr<CMainFrame> OpenFrame(ConsoleLinks links = DefaultConsoleLinks()) {
    auto frame = std::make_unique<CMainFrame>(std::move(links));
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    test::WaitForIdentification(frame->View());
    frame->View()->ProgressTimer().setInterval(1);
    frame->View()->runDialog = [this](QDialog& dialog) {
      auto& d = static_cast<CFlashAnalysisDlg&>(dialog);
      ++shown_.runs;
      shown_.total = d.TotalText();
      shown_.chip0.clear();
      for (int z = 0; z < kAnalysisCounters; ++z) shown_.chip0 << d.Counter(0, z)->text();
      shown_.chip1z0 = d.Counter(1, 0)->text();
      shown_.cells = d.Grid()->CellCount();
      shown_.redCells.clear();
      for (uint32_t b = 0; b < shown_.cells; ++b)
        if (d.Grid()->CellColor(b) == QColor(255, 0, 0)) shown_.redCells.push_back(b);
      return 0;
    };
    return frame;
  }

  // The centre of a port's row in the list's viewport.
  static QPoint RowPoint(CMainFrame& frame, int port, int column = 0) {
    CColumnTreeCtrl* list = frame.View()->List();
    const QRect rect = list->visualItemRect(frame.View()->PortItem(port));
    return QPoint(list->header()->sectionViewportPosition(column) + 30, rect.center().y());
  }

  static bool Plugged(int port) {
    auto info = reinterpret_cast<int (*)(uint8_t, DevLnkEmuDiskInfo*)>(dlsym(g_devLnk.module, "DEVLNK_EmuGetDiskInfo"));
    DevLnkEmuDiskInfo disk{};
    return info && info(static_cast<uint8_t>(port), &disk) == 0 && disk.plugged;
  }
  static void PlugAll() {
    auto plug = reinterpret_cast<int (*)(uint8_t, int)>(dlsym(g_devLnk.module, "DEVLNK_EmuPlug"));
    for (int port = 0; plug && port < 16; ++port) plug(static_cast<uint8_t>(port), 1);
  }

  ShownAnalysis shown_;
};

TEST_F(FrameTest, EnterAndDoubleClickOpenTheAnalysisOfAScannedDisk) {
  auto frame = OpenFrame();
  // Scan Block from the command bar: the scan leaves the bad blocks of
  // every disk in its record.
  QToolBar* bar = frame->CommandBar();
  QTest::mouseClick(bar->widgetForAction(frame->Action("toolScanBlock")), Qt::LeftButton);
  test::WaitForIdentification(frame->View());
  ASSERT_TRUE(frame->View()->ProgressTimer().isActive());
  ASSERT_TRUE(RunEnds(*frame));

  // Port 0 of the default rig: one chip of 8 zones of 1024 blocks, factory
  // bad blocks 37 and 4100.
  CColumnTreeCtrl* list = frame->View()->List();
  list->setFocus();
  list->setCurrentItem(frame->View()->PortItem(0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(shown_.runs, 1);
  EXPECT_EQ(g_selectedDevice, 0);
  EXPECT_EQ(shown_.cells, 8192u);
  EXPECT_EQ(shown_.redCells, (std::vector<uint32_t>{37, 4100}));
  EXPECT_EQ(shown_.chip0, (QStringList{"1", "0", "0", "0", "1", "0", "0", "0", "Not Use", "Not Use", "Not Use",
                                       "Not Use", "Not Use", "Not Use", "Not Use", "Not Use"}));
  EXPECT_EQ(shown_.chip1z0, "Not Use");
  EXPECT_EQ(shown_.total, "Total Bad Blocks :      2");

  // Port 2 (bad block 300) by a double click right of column 0, and by the
  // keypad's Enter.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(*frame, 2, 2));
  ASSERT_EQ(shown_.runs, 2);
  EXPECT_EQ(g_selectedDevice, 2);
  EXPECT_EQ(shown_.redCells, std::vector<uint32_t>{300});
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(shown_.runs, 3);

  // "Hide Flash Analysis Result Dialog": no dialog, the port is still taken.
  QTest::mouseClick(frame->DeviceInfoBar()->widgetForAction(frame->Action("hideAnalysis")), Qt::LeftButton);
  ASSERT_TRUE(frame->Action("hideAnalysis")->isChecked());
  list->setCurrentItem(frame->View()->PortItem(4));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(shown_.runs, 3);
  EXPECT_EQ(g_selectedDevice, 4);
}

TEST_F(FrameTest, ThePointerOverTheListGivesItTheKeysSoEnterOpensTheAnalysis) {
  auto frame = OpenFrame();
  QTest::mouseClick(frame->CommandBar()->widgetForAction(frame->Action("toolScanBlock")), Qt::LeftButton);
  test::WaitForIdentification(frame->View());
  ASSERT_TRUE(RunEnds(*frame));
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  CColumnTreeCtrl* list = frame->View()->List();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(*frame, 2));
  ASSERT_EQ(list->currentItem(), frame->View()->PortItem(2));
  // The keys went elsewhere since, and the pointer left the list.
  list->clearFocus();
  QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
  ASSERT_EQ(shown_.runs, 0);

  // The pointer comes back over another row: Enter opens the caret row's
  // analysis, no click needed.
  QTest::mouseMove(list->viewport(), RowPoint(*frame, 5));
  EXPECT_TRUE(list->hasFocus());
  QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
  EXPECT_EQ(shown_.runs, 1);
  EXPECT_EQ(g_selectedDevice, 2);
  // Resting there, the pointer leaves the row last hit as the caret row.
  QTest::qWait(900);
  EXPECT_EQ(list->currentItem(), frame->View()->PortItem(2));
}

TEST_F(FrameTest, NoAnalysisWhileABatchRunsOrAfterStopUntilEveryDiskReported) {
  auto frame = OpenFrame(HeldStart(PHASE_CHKBLK, 0));
  CColumnTreeCtrl* list = frame->View()->List();
  ASSERT_TRUE(PressStart(*frame));
  list->setFocus();
  list->setCurrentItem(frame->View()->PortItem(1));
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClick(frame.get(), Qt::Key_Escape);  // Stop: the workers still own their records
  QTest::keyClick(list, Qt::Key_Return);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(*frame, 1));
  EXPECT_EQ(shown_.runs, 0);
  ReleaseStart();
  ASSERT_TRUE(RunEnds(*frame));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(shown_.runs, 1);
}

TEST_F(FrameTest, AnInvalidBlockCountShowsOnlyTheMessage) {
  auto frame = OpenFrame();
  g_deviceList[3]->zonesPerChip = 0;
  CColumnTreeCtrl* list = frame->View()->List();
  list->setFocus();
  list->setCurrentItem(frame->View()->PortItem(3));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(shown_.runs, 0);
  ASSERT_FALSE(output_.messages.empty());
  EXPECT_EQ(output_.messages.back(), "Invalid Block Number!!!");
}

TEST_F(FrameTest, HeaderClicksSortAscendingThenDescending) {
  auto frame = OpenFrame();
  CColumnTreeCtrl* list = frame->View()->List();
  QHeaderView* header = list->header();
  const QPoint capacity(header->sectionViewportPosition(2) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, capacity);
  auto column = [&] {
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r) texts << list->topLevelItem(r)->text(2);
    return texts;
  };
  QStringList ascending = column();
  EXPECT_EQ(header->sortIndicatorSection(), 2);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(ascending.first(), "125MB");
  EXPECT_EQ(ascending.last(), "250MB");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, capacity);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(column().first(), "250MB");
  // Another column starts ascending again.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, header->height() / 2));
  EXPECT_EQ(list->topLevelItem(0)->text(0), "[ Port  1 ]");
  EXPECT_EQ(list->topLevelItem(15)->text(0), "[ Port 16 ]");
}

TEST_F(FrameTest, StatusTextComesBackAfterAMenuAndAButton) {
  auto frame = OpenFrame();
  QStatusBar* status = frame->statusBar();
  EXPECT_EQ(status->currentMessage(), "Ready");
  QMenuBar* menus = frame->menuBar();
  QTest::mouseClick(menus, Qt::LeftButton, {}, menus->actionGeometry(menus->actions().at(1)).center());
  QMenu* viewMenu = menus->actions().at(1)->menu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewMenu));
  QTest::mouseMove(viewMenu, viewMenu->actionGeometry(viewMenu->actions().at(3)).center());
  QTest::keyClick(viewMenu, Qt::Key_Escape);
  QTest::keyClick(menus, Qt::Key_Escape);
  QTest::qWait(10);
  EXPECT_EQ(status->currentMessage(), "Ready");

  QWidget* eject = frame->CommandBar()->widgetForAction(frame->Action("toolEject"));
  QTest::mouseMove(eject);
  QTest::qWait(10);
  QStatusTipEvent enter(frame->Action("toolEject")->statusTip());
  QApplication::sendEvent(eject, &enter);
  EXPECT_EQ(status->currentMessage(), "Eject");
  QStatusTipEvent leave{QString()};
  QApplication::sendEvent(eject, &leave);
  EXPECT_EQ(status->currentMessage(), "Ready");
}

TEST_F(FrameTest, CommandBarHoldsTheElevenCommandsAndFollowsTheFlags) {
  auto frame = OpenFrame();
  QStringList texts;
  for (QAction* a : frame->CommandBar()->actions()) texts << a->statusTip();
  EXPECT_EQ(texts, (QStringList{"Start", "Stop", "Setting", "Enumerate Ports", "Refresh", "Erase All Disk", "Eject",
                                "LED Test", "Quick Test", "Restore", "Scan Flash Block"}));
  g_enumerateEnabled = g_specificEnabled = g_specificButton = 0;
  frame->UpdateCommandUi();
  EXPECT_FALSE(frame->Action("toolEnumerate")->isEnabled());
  EXPECT_FALSE(frame->Action("toolErase")->isEnabled());
  EXPECT_FALSE(frame->Action("toolRestore")->isEnabled());
  EXPECT_TRUE(frame->Action("toolScanBlock")->isEnabled());
  QTest::mouseClick(frame->DeviceInfoBar()->widgetForAction(frame->Action("specific")), Qt::LeftButton);
  QTest::mouseDClick(frame->CommandBar(), Qt::RightButton, {}, QPoint(2, 2));
  EXPECT_TRUE(frame->Action("toolEnumerate")->isEnabled());
  EXPECT_TRUE(frame->Action("toolErase")->isEnabled());
  QTest::mouseClick(frame->CommandBar()->widgetForAction(frame->Action("toolEnumerate")), Qt::LeftButton);
  EXPECT_EQ(g_enumerateEnabled, 0);
  frame->UpdateCommandUi();
  EXPECT_FALSE(frame->Action("toolEnumerate")->isEnabled());
  // F11 and F7 run the menu's Restore and Erase while they are unlocked:
  // each asks first (Cancel here); locked again, neither asks or starts.
  test::WaitForIdentification(frame->View());  // Enumerate Ports identifies anew
  const QString question = "All information in flash will be destroyed and return to initial state, continue this step?";
  EXPECT_EQ(QuestionAfterKey(*frame, Qt::Key_F11), question);
  EXPECT_EQ(QuestionAfterKey(*frame, Qt::Key_F7), question);
  QTest::mouseClick(frame->DeviceInfoBar()->widgetForAction(frame->Action("specific")), Qt::LeftButton);
  EXPECT_EQ(g_specificEnabled, 0);
  EXPECT_EQ(QuestionAfterKey(*frame, Qt::Key_F11), "");
  EXPECT_EQ(QuestionAfterKey(*frame, Qt::Key_F7), "");
  EXPECT_FALSE(frame->View()->ProgressTimer().isActive());
  // Ctrl+E shows and hides the command bar.
  QTest::keyClick(frame.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(frame->CommandBar()->isVisible());
  EXPECT_TRUE(frame->DeviceInfoBar()->isVisible());
  QTest::keyClick(frame.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(frame->CommandBar()->isVisible());
}

TEST_F(FrameTest, ImageBarChecksFollowTheViewOptions) {
  ViewSettings settings;
  settings.maxDevicesCode = 1;
  settings.show[COL_INQUIRY] = 1;
  settings.show[COL_OP_MODE] = 1;
  settings.hideInfo = 1;
  WriteViewSettings(settings);
  auto frame = OpenFrame();
  for (int c = 0; c < OPTIONAL_COLUMNS; ++c)
    EXPECT_EQ(frame->Action(QString("column%1").arg(c))->isChecked(), c == COL_INQUIRY || c == COL_OP_MODE) << c;
  EXPECT_TRUE(frame->Action("hideAnalysis")->isChecked());
  EXPECT_FALSE(frame->Action("specific")->isChecked());
  EXPECT_EQ(frame->DeviceInfoBar()->iconSize(), QSize(48, 15));
  EXPECT_FALSE(frame->Action("column0")->icon().isNull());
  // A click on the Capacity button shows the column before Inquiry.
  QTest::mouseClick(frame->DeviceInfoBar()->widgetForAction(frame->Action("column0")), Qt::LeftButton);
  EXPECT_TRUE(frame->Action("column0")->isChecked());
  EXPECT_EQ(frame->View()->List()->headerItem()->text(2), "Capacity");
  EXPECT_EQ(frame->View()->List()->headerItem()->text(3), "Inquiry Strings");
}

TEST_F(FrameTest, F8EjectsTheDisksOfTheFirstPortsIdOnly) {
  auto frame = OpenFrame();
  const uint16_t vid = g_deviceList[0]->vid, pid = g_deviceList[0]->pid;
  std::vector<int> sameId, otherId;
  for (int port = 0; port < 16; ++port)
    (g_deviceList[port]->vid == vid && g_deviceList[port]->pid == pid ? sameId : otherId).push_back(port);
  ASSERT_FALSE(otherId.empty());
  QTest::keyClick(frame.get(), Qt::Key_F8);
  for (int port : sameId) EXPECT_FALSE(Plugged(port)) << port;
  for (int port : otherId) EXPECT_TRUE(Plugged(port)) << port;
  for (int port = 0; port < 16; ++port) EXPECT_EQ(g_deviceList[port]->chipCode, 0) << port;
  PlugAll();
}

TEST_F(FrameTest, PlacementRoundTripKeepsAnOffScreenWindowOnTheScreen) {
  {
    QSettings settings;
    settings.setValue("Main Frame/Rectangle", "12000 -1500 12900 -0800");
  }
  auto frame = OpenFrame();
  frame->hide();
  frame->ActivateFrame();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(frame->frameGeometry()));
  EXPECT_EQ(frame->frameGeometry().size().width(), std::min(900 + frame->frameGeometry().width() - frame->width(), screen.width()));
  frame->SavePlacement();
  QSettings settings;
  const std::optional<QRect> saved = ParsePlacementRectangle(settings.value("Main Frame/Rectangle").toString());
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, frame->normalGeometry());
  EXPECT_EQ(settings.value("Main Frame/Iconized").toInt(), 0);
  EXPECT_EQ(settings.value("Main Frame/Maximized").toInt(), 0);
  EXPECT_FALSE(settings.value("Main Frame/BarState").toByteArray().isEmpty());
}

TEST_F(FrameTest, MinimisedFromMaximisedComesBackMinimisedAndRestoresMaximised) {
  {
    auto frame = OpenFrame();
    frame->showMaximized();
    frame->showMinimized();
    frame->close();
  }
  QSettings settings;
  EXPECT_EQ(settings.value("Main Frame/Iconized").toInt(), 1);
  EXPECT_EQ(settings.value("Main Frame/Maximized").toInt(), 1);
  CMainFrame frame(DefaultConsoleLinks());
  frame.ActivateFrame();
  EXPECT_TRUE(frame.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
}

// A second copy's request brings the window back as it was before it was
// minimised: maximised stays maximised, a normal window stays normal.
TEST_F(FrameTest, ARaiseRequestRestoresTheStateBeforeMinimising) {
  auto frame = OpenFrame();
  frame->showMaximized();
  frame->showMinimized();
  frame->Raise();
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_TRUE(frame->isVisible());

  frame->showNormal();
  frame->showMinimized();
  frame->Raise();
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_FALSE(frame->isMaximized());
}

TEST(PlacementRectangle, WritesFourDigitsAndReadsByBlanks) {
  EXPECT_EQ(FormatPlacementRectangle(QRect(10, -20, 800, 600)), "0010 -020 0810 0580");
  EXPECT_EQ(ParsePlacementRectangle("0010 -020 0810 0580"), QRect(10, -20, 800, 600));
  EXPECT_EQ(ParsePlacementRectangle("10000 -1000 10800 -400"), QRect(10000, -1000, 800, 600));
  EXPECT_EQ(ParsePlacementRectangle("0010 0020"), std::nullopt);
  EXPECT_EQ(ParsePlacementRectangle("0810 0020 0010 0600"), std::nullopt);  // right of its left
  EXPECT_EQ(ParsePlacementRectangle("a b c d"), std::nullopt);
  EXPECT_EQ(ClampToScreen(QRect(-50, 900, 400, 300), QRect(0, 0, 1280, 1024)), QRect(0, 724, 400, 300));
  EXPECT_EQ(ClampToScreen(QRect(0, 0, 3000, 3000), QRect(0, 0, 1280, 1024)), QRect(0, 0, 1280, 1024));
}

TEST_F(FrameTest, TitleListsTheStartUpFilesInFamilyOrder) {
  auto frame = OpenFrame();
  const QString expected = QString("Qd421 : %1; Qd426 : %2; Qd427 : %3; JQM-UFD : %4 - Trevik")
                               .arg(QString::fromStdString(g_eepPath421), QString::fromStdString(g_eepPath426),
                                    QString::fromStdString(g_eepPath427), QString::fromStdString(g_eepPathJQMUFD));
  EXPECT_EQ(frame->windowTitle(), expected);
  g_eepPath426 = work_.File("other.eep");  // the sheet loaded another file
  EXPECT_EQ(frame->windowTitle(), expected);
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

TEST_F(FrameTest, TheShippedSettingsShowSerialsInquiriesAndModesWhole) {
  std::filesystem::copy_file(std::string(TREVIK_TEST_SOURCE_DIR) + "/../res/work/frm.set", work_.File("frm.set"),
                             std::filesystem::copy_options::overwrite_existing);
  auto frame = OpenFrame();
  CColumnTreeCtrl* list = frame->View()->List();
  QFont bold = list->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // The cell's text area loses a few pixels of padding, and a text must
  // stay 8 pixels narrower than it.
  auto fits = [&](const QString& text, int column) {
    return metrics.horizontalAdvance(text) <= list->columnWidth(column) - 8 - 8;
  };
  const ColumnLayout& columns = frame->View()->Core().Columns();
  for (int c : {COL_VID_PID, COL_INQUIRY, COL_SERIAL_NUMBER, COL_FLASH_ID, COL_OP_MODE}) ASSERT_TRUE(columns.IsShown(c));
  for (int port = 0; port < 16; ++port) {
    QTreeWidgetItem* item = frame->View()->PortItem(port);
    for (int c : {COL_VID_PID, COL_INQUIRY, COL_FLASH_ID, COL_OP_MODE}) {
      const int index = columns.IndexOf(c);
      EXPECT_TRUE(fits(item->text(index), index)) << port << ": " << item->text(index).toStdString();
    }
  }
  EXPECT_TRUE(fits("0A0000000000F1", columns.IndexOf(COL_SERIAL_NUMBER)));  // 14 digits
  EXPECT_TRUE(fits("2.0 - Single", columns.IndexOf(COL_OP_MODE)));
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

// The gesture as the window system delivers it: press, release, press with
// a double click, release, each with its context-menu event.
TEST_F(FrameTest, ARealRightDoubleClickOnTheMenuOrADeviceBarUnlocksEnumerate) {
  auto frame = OpenFrame();
  QWindow* window = frame->windowHandle();
  ASSERT_TRUE(window);
  const QRect menus = frame->menuBar()->geometry();
  const QRect infoBar = frame->DeviceInfoBar()->geometry();
  for (const QPoint point : {QPoint(menus.right() - 5, menus.center().y()), QPoint(infoBar.right() - 5, infoBar.center().y())}) {
    g_enumerateEnabled = 0;
    frame->UpdateCommandUi();
    QTest::mouseDClick(window, Qt::RightButton, {}, point);
    QTest::qWait(10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << point.x() << "," << point.y();
    EXPECT_EQ(g_enumerateEnabled, 1) << point.x() << "," << point.y();
    EXPECT_TRUE(frame->Action("toolEnumerate")->isEnabled());
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  g_enumerateEnabled = 0;
}

// A placement saved on a larger screen fits the screen the window opens
// on, its title bar included (the window manager's frame lies above the
// client area).
TEST_F(FrameTest, APlacementOfALargerScreenFitsTheScreenTitleBarIncluded) {
  {
    QSettings settings;
    settings.setValue("Main Frame/Rectangle", "0000 0000 1920 1200");
  }
  CMainFrame frame(DefaultConsoleLinks());
  frame.ActivateFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(frame.frameGeometry())) << frame.frameGeometry().y();
  EXPECT_GT(frame.geometry().top(), frame.frameGeometry().top());  // room for the title bar
}

TEST_F(FrameTest, WithoutASavedPlacementTheWindowFitsTheScreen) {
  CMainFrame frame(DefaultConsoleLinks());
  frame.ActivateFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(frame.frameGeometry().width(), screen.width());
  EXPECT_LE(frame.frameGeometry().height(), screen.height());
}

// Started without a saved placement, the window grows from the height it
// is made with until all sixteen rows show, as far as the screen lets it.
// The offscreen platform's screen is too low for that, so the window is as
// tall as the screen; a second run on a taller screen (the ctest entry
// ".../TallScreen", with TREVIK_TEST_SCREEN_HOLDS_EVERY_ROW set) must see it
// grow until every row shows.
TEST_F(FrameTest, TheWindowGrowsToShowEveryRow) {
  CMainFrame frame(DefaultConsoleLinks());
  const int madeHeight = frame.height();
  frame.ActivateFrame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  const CColumnTreeCtrl* list = frame.View()->List();
  ASSERT_EQ(list->topLevelItemCount(), 16);
  const bool lastRowShows =
      list->visualItemRect(list->topLevelItem(15)).bottom() < list->viewport()->height();
  // The client height at which every row would show.
  const int needed = frame.height() - list->viewport()->height() + 16 * list->sizeHintForRow(0);
  const int room = RoomOnScreen(&frame).height();
  if (std::getenv("TREVIK_TEST_SCREEN_HOLDS_EVERY_ROW")) {
    ASSERT_LE(needed, room) << "the screen is too low for the case";
    ASSERT_GT(needed, madeHeight) << "every row shows without growing";
  }
  if (needed <= room) {
    EXPECT_TRUE(lastRowShows) << frame.height();
    EXPECT_GT(frame.height(), madeHeight);
  } else {
    EXPECT_FALSE(lastRowShows) << frame.height();
    EXPECT_EQ(frame.height(), room);
  }
  EXPECT_TRUE(frame.screen()->availableGeometry().contains(frame.frameGeometry())) << frame.frameGeometry().height();
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

TEST_F(FrameTest, TheStatusBarHasTheMessageThenCapsNumAndScrollLock) {
  auto frame = OpenFrame();
  QStatusBar* status = frame->statusBar();
  std::vector<std::pair<int, QString>> panes;
  for (const char* name : {"capsLock", "numLock", "scrollLock"}) {
    QLabel* pane = status->findChild<QLabel*>(name);
    ASSERT_TRUE(pane) << name;
    EXPECT_TRUE(pane->isVisible()) << name;
    panes.emplace_back(pane->geometry().left(), name);
  }
  EXPECT_TRUE(std::is_sorted(panes.begin(), panes.end()));
  EXPECT_GT(panes.front().first, status->width() / 2);  // right of the message pane
}

}  // namespace
}  // namespace trevik
