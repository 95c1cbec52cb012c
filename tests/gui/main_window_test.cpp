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
#include <QToolBar>
#include <QTreeWidget>
#include <QPaintEngine>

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

// A paint device that keeps every text drawn on it: what a widget rendered
// onto it shows, word for word.
class DrawnTexts : public QPaintDevice {
 public:
  explicit DrawnTexts(QSize size) : size_(size), engine_(this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList texts;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnTexts* device) : QPaintEngine(AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { device_->texts << item.text(); }
    Type type() const override { return User; }

   private:
    DrawnTexts* device_;
  };
  QSize size_;
  mutable Engine engine_;
};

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
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 7));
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

  // The rows show "Start" until the first tick, a second after the run
  // began; the ticks then come fast so the phases and results show quickly.
  ASSERT_TRUE(PressStart(frame));
  EXPECT_EQ(view->PortItem(5)->text(1), "Start");
  view->ProgressTimer().setInterval(1);
  // Every worker shows its phase at a tick after it has set it; on a loaded
  // machine the workers may need a while to get there.
  const auto allInPhase = [view] {
    for (int port = 0; port < 16; ++port)
      if (view->PortItem(port)->text(1) != "Chkblk 7%") return false;
    return true;
  };
  for (int i = 0; i < 10000 && !allInPhase(); ++i) QTest::qWait(1);
  for (int port = 0; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "Chkblk 7%") << port;
  ReleaseStart();
  ASSERT_TRUE(RunEnds(frame));
  for (int port : {0, 1, 4, 12}) EXPECT_EQ(view->PortItem(port)->text(1), "OK") << port;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(work_.File("Log.txt"))));
}

// Clicks the button of the device-information bar that stands for `action`.
void ClickBarButton(CMainFrame& frame, const char* action) {
  QWidget* button = frame.DeviceInfoBar()->widgetForAction(frame.Action(action));
  ASSERT_TRUE(button) << action;
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(WindowTest, EscStopsAndColumnsFollowTheToolBar) {
  // Every disk waits in its first step until Esc was pressed, then runs the
  // real flow, which must stop before its next step.
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 7));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  ClickBarButton(frame, "column1");  // USB VID/PID after Capacity
  ASSERT_EQ(view->List()->columnCount(), 4);
  EXPECT_EQ(view->List()->headerItem()->text(3), "USB VID/PID");
  ClickBarButton(frame, "column0");  // hide Capacity: VID/PID moves to 2
  ASSERT_EQ(view->List()->columnCount(), 3);
  EXPECT_EQ(view->List()->headerItem()->text(2), "USB VID/PID");
  EXPECT_EQ(view->PortItem(0)->text(2), QString::fromStdString(VidPidText(*g_deviceList[0])));

  ASSERT_TRUE(PressStart(frame));
  view->ProgressTimer().setInterval(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->PortItem(15)->text(1) == "Chkblk 7%"; }, 10000));
  QTest::keyClick(&frame, Qt::Key_Escape);
  EXPECT_EQ(g_stopFlag.load(), 1) << "Esc did not stop the run";
  ReleaseStart();
  ASSERT_TRUE(RunEnds(frame));
  for (int port = 0; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "Not Complete") << port;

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

  // A cell too narrow for its text shows it cut, with "...", within the
  // column less 8 pixels; the cell keeps the whole text, and a text that
  // fits is drawn whole.
  const QString whole = "Code:0x41 0x42 0x44 0x48 0x51 0x52 0x58";
  list.SetItemText(item, 1, whole);
  list.SetItemText(list.topLevelItem(1), 1, "OK");
  QTest::qWait(10);
  DrawnTexts drawn(list.size());
  list.render(&drawn);
  EXPECT_TRUE(drawn.texts.contains("OK")) << drawn.texts.join('|').toStdString();
  EXPECT_FALSE(drawn.texts.contains(whole));
  QStringList cut;
  for (const QString& text : drawn.texts)
    if (text.endsWith("...") && whole.startsWith(text.chopped(3)) && text.size() > 3) cut << text;
  ASSERT_EQ(cut.size(), 1) << drawn.texts.join('|').toStdString();
  EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(cut.front()), list.columnWidth(1) - 8) << cut.front().toStdString();
  EXPECT_EQ(list.GetItemText(item, 1), whole);
}

}  // namespace
}  // namespace trevik
