// The window while its disks are identified, with real key events: the
// ports are identified on threads of their own, so a disk that is slow to
// answer (one that never becomes ready holds its identification about 5 s)
// holds no key, paint or timer of the window; and a disk plugged while the
// window starts, before its first identification has ended, is shown
// without F5. While the ports are identified the status bar says so, and
// a batch command given again meanwhile is given once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>

#include "app/column_tree_ctrl.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/gate.h"

namespace trevik {
namespace {

template <typename Fn>
Fn EmulatorExport(const char* name) {
  return reinterpret_cast<Fn>(dlsym(g_devLnk.module, name));
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Loads the emulator's default rig again when it goes, while the window
// still holds the library: the library stays loaded for the next test of
// this program, which expects that rig.
struct DefaultRigAtEnd {
  ~DefaultRigAtEnd() {
    auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
    auto defaultRig = EmulatorExport<const char* (*)()>("DEVLNK_EmuDefaultRigText");
    EXPECT_TRUE(loadRig && defaultRig && loadRig(defaultRig()) == 0);
  }
};

// The console's window, shown, on the rig that its links set up.
struct ShownWindow {
  explicit ShownWindow(ConsoleLinks links) : frame(std::move(links)) {
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }
  CMainFrame frame;
  DefaultRigAtEnd defaultRig;  // goes before the frame
};

// `links` whose identification of port 0 waits at `gate` while `hold` is
// set, as a disk that takes long to become ready; the gate gives up after
// `limit`.
ConsoleLinks HoldingPort0(ConsoleLinks links, test::Gate& gate, std::atomic<bool>& hold, std::chrono::seconds limit) {
  links.identify = [identify = links.identify, &gate, &hold, limit](DeviceRecord& record) {
    if (record.portIndex == 0 && hold) gate.Wait(limit);
    identify(record);
  };
  return links;
}

class IdentificationWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WriteViewSettings(SixteenRowsWithCapacity());
  }
};

TEST_F(IdentificationWindowTest, KeysPaintAndTimersAnswerWhileADiskIsIdentified) {
  test::Gate gate;
  std::atomic<bool> hold{false};
  // Port 0 answers only when the test lets it.
  ShownWindow window(HoldingPort0(DefaultConsoleLinks(), gate, hold, std::chrono::seconds(3)));
  CMainFrame& frame = window.frame;
  CTrevikView* view = frame.View();
  test::WaitForIdentification(view);
  ASSERT_EQ(view->PortItem(0)->text(1), "Ready");
  frame.activateWindow();
  (void)QTest::qWaitForWindowActive(&frame);

  hold = true;
  QTest::keyClick(&frame, Qt::Key_F5);  // every port is identified again
  ASSERT_TRUE(gate.AwaitHolder());

  // A key: Ctrl+E hides the command bar.
  ASSERT_TRUE(frame.CommandBar()->isVisible());
  QTest::keyClick(&frame, Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(frame.CommandBar()->isVisible());
  // A paint of the device list.
  PaintCounter painted(view->List()->viewport());
  view->List()->viewport()->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }, 2000));
  // The frame's own timer brings the tool buttons in line with the flags.
  g_enumerateEnabled = 1;
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.Action("toolEnumerate")->isEnabled(); }, 2000));
  g_enumerateEnabled = 0;
  // The other disks are shown again as their identification ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->PortItem(15)->text(2) == "125MB"; }, 2000));
  // All of that while port 0 was still being identified.
  EXPECT_TRUE(gate.Holding());
  EXPECT_TRUE(view->Core().Identifying());
  EXPECT_FALSE(gate.TimedOut()) << "the window waited for the disk";

  gate.Open();
  test::WaitForIdentification(view);
  EXPECT_EQ(view->PortItem(0)->text(1), "Ready");
  EXPECT_FALSE(gate.TimedOut());
  QTest::keyClick(&frame, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(frame.CommandBar()->isVisible());
}

TEST_F(IdentificationWindowTest, TheStatusBarTellsOfTheIdentificationAndASecondSpaceGivesOneStart) {
  test::Gate gate;
  std::atomic<bool> hold{false};
  std::atomic<int> port0Identified{0};
  ConsoleLinks links = HeldStart(PHASE_CHKBLK, 1);
  links.identify = [identify = links.identify, &gate, &hold, &port0Identified](DeviceRecord& record) {
    if (record.portIndex == 0) {
      ++port0Identified;
      if (hold) gate.Wait(std::chrono::seconds(3));
    }
    identify(record);
  };
  ShownWindow window(std::move(links));
  CMainFrame& frame = window.frame;
  CTrevikView* view = frame.View();
  test::WaitForIdentification(view);
  view->ProgressTimer().setInterval(1);
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Ready");
  frame.activateWindow();
  (void)QTest::qWaitForWindowActive(&frame);

  hold = true;
  QTest::keyClick(&frame, Qt::Key_Space);
  ASSERT_TRUE(gate.AwaitHolder());
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Identifying the ports, please wait...");
  // Nothing seems to happen: the operator presses Space again.
  QTest::keyClick(&frame, Qt::Key_Space);
  gate.Open();
  test::WaitForIdentification(view);
  EXPECT_FALSE(gate.TimedOut());
  ASSERT_TRUE(view->ProgressTimer().isActive()) << "Space did not start the run";
  EXPECT_EQ(frame.statusBar()->currentMessage(), "Ready");

  ReleaseStart();
  ASSERT_TRUE(RunEnds(frame));
  test::WaitForIdentification(view);
  EXPECT_EQ(port0Identified, 2) << "one identification at the start, one for the Start";
  EXPECT_EQ(std::count(output_.messages.begin(), output_.messages.end(), kProcessIsRunning), 0);
  EXPECT_EQ(view->PortItem(0)->text(1), "OK");
}

TEST_F(IdentificationWindowTest, ADiskThatReplacedAProducedOneShowsItIsIdentifiedNotTheOldResult) {
  test::Gate gate;
  std::atomic<bool> hold{false};
  constexpr const char* kRig = "[port 0]\ncontroller = QD71\npreset = large64\n"
                               "[port 1]\ncontroller = QD21\npreset = large64\n";
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [bind = links.bindLibrary] {
    const int bound = bind();
    auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
    if (!loadRig || loadRig(kRig) != 0) ADD_FAILURE() << "no rig";
    return bound;
  };
  // The new disk on port 0 is slow to be identified.
  ShownWindow window(HoldingPort0(std::move(links), gate, hold, std::chrono::seconds(5)));
  CMainFrame& frame = window.frame;
  CTrevikView* view = frame.View();
  test::WaitForIdentification(view);
  view->ProgressTimer().setInterval(1);
  frame.activateWindow();
  (void)QTest::qWaitForWindowActive(&frame);
  QTest::keyClick(&frame, Qt::Key_Space);
  test::WaitForIdentification(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ProgressTimer().isActive(); }, 20000)) << "the run did not end";
  ASSERT_EQ(view->PortItem(0)->text(1), "OK");
  ASSERT_EQ(view->PortItem(0)->text(2), "125MB");

  // The produced disk is pulled and a blank one of another size plugged in
  // its place, at once.
  hold = true;
  auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
  ASSERT_EQ(loadRig("[port 0]\ncontroller = QD71\npreset = large64x2\n"
                    "[port 1]\ncontroller = QD21\npreset = large64\n"),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Holding(); }, 20000))
      << view->PortItem(0)->text(1).toStdString() << " rescan pending " << view->Core().RescanPending();
  QTest::qWait(20);
  EXPECT_EQ(view->PortItem(0)->text(1), "Identifying...") << "the new disk shows the old disk's result";
  EXPECT_EQ(view->PortItem(0)->text(2), "") << "the new disk shows the old disk's capacity";
  gate.Open();
  test::WaitForIdentification(view);
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(view->PortItem(0)->text(1), "Ready");
  EXPECT_EQ(view->PortItem(0)->text(2), "250MB");
  EXPECT_EQ(view->PortItem(1)->text(1), "Ready");
}

TEST_F(IdentificationWindowTest, ADiskPluggedWhileTheWindowStartsIsShown) {
  std::atomic<bool> plugged{false};
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [bind = links.bindLibrary] {
    const int bound = bind();
    // Port 5's disk is out when the window starts.
    auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
    if (!loadRig || loadRig("[port 0]\ncontroller = QD01\npreset = large64\n"
                            "[port 5]\ncontroller = QD71\npreset = large64\nplugged = 0\n") != 0)
      ADD_FAILURE() << "no rig";
    return bound;
  };
  links.identify = [identify = links.identify, &plugged](DeviceRecord& record) {
    // It is plugged while the first identification runs.
    if (record.portIndex == 0 && !plugged.exchange(true)) {
      auto plug = EmulatorExport<int (*)(uint8_t, int)>("DEVLNK_EmuPlug");
      if (!plug || plug(5, 1) != 0) ADD_FAILURE() << "no plug";
    }
    identify(record);
  };
  ShownWindow window(std::move(links));
  CTrevikView* view = window.frame.View();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->PortItem(5)->text(1) == "Ready"; }, 5000))
      << view->PortItem(5)->text(1).toStdString();
  EXPECT_TRUE(plugged);
  EXPECT_EQ(view->PortItem(5)->text(2), "125MB");
  EXPECT_EQ(view->PortItem(0)->text(1), "Ready");
  EXPECT_EQ(view->PortItem(1)->text(1), "");
}

}  // namespace
}  // namespace trevik
