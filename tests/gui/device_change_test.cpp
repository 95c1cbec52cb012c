// Device changes reach the window on the thread that made them and are
// queued to it; a burst of them (an edit of the rig, the two notifications
// of every plug) costs one rescan, also with a disk that never becomes
// ready on the rig.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidgetItem>

#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/devlnk_api.h"
#include "devlink/emulator/emulator_control.h"
#include "devlink/identify/identify_device.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

template <typename Fn>
Fn EmulatorExport(const char* name) {
  return reinterpret_cast<Fn>(dlsym(g_devLnk.module, name));
}

// TEST UNIT READY commands the disk of a port has received since its plug.
int ReadyTests(int port) {
  auto count = EmulatorExport<size_t (*)(uint8_t)>("DEVLNK_EmuTraceCount");
  auto entryAt = EmulatorExport<int (*)(uint8_t, size_t, DevLnkEmuTraceEntry*)>("DEVLNK_EmuTraceEntryAt");
  int tests = 0;
  for (size_t i = 0; count && entryAt && i < count(static_cast<uint8_t>(port)); ++i) {
    DevLnkEmuTraceEntry entry{};
    if (entryAt(static_cast<uint8_t>(port), i, &entry) == 0 && entry.opcode == 0x00) ++tests;
  }
  return tests;
}

class DeviceChangeTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WriteViewSettings(SixteenRowsWithCapacity());
  }
};

TEST_F(DeviceChangeTest, ABurstOfPlugChangesWithANeverReadyDiskCostsOneIdentification) {
  CMainFrame frame(DefaultConsoleLinks());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CTrevikView* view = frame.View();
  test::WaitForIdentification(view);
  auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
  auto plug = EmulatorExport<int (*)(uint8_t, int)>("DEVLNK_EmuPlug");
  ASSERT_TRUE(loadRig && plug);

  // The rig is edited (every port of the default rig unplugged, the new
  // disks plugged), then disks are plugged and unplugged by hand: 28
  // notifications, all queued before the window gets to them.
  ASSERT_EQ(loadRig("[port 0]\ncontroller = QD71\npreset = large64\nfault = notReady\n"
                    "[port 1]\ncontroller = QD01\npreset = large64\n"
                    "[port 2]\ncontroller = Vtq2\npreset = large64\n"
                    "[port 3]\ncontroller = QD21\npreset = large64\nplugged = 0\n"),
            0);
  ASSERT_EQ(plug(3, 1), 0);
  ASSERT_EQ(plug(2, 0), 0);
  ASSERT_EQ(plug(2, 1), 0);
  ASSERT_EQ(plug(1, 0), 0);
  QCoreApplication::processEvents();
  test::WaitForIdentification(view);

  // One rescan identified the disk that never becomes ready once; it
  // reads no capacity and shows its code, not "Ready".
  EXPECT_EQ(ReadyTests(0), kReadyTries);
  EXPECT_EQ(view->PortItem(0)->text(1), "Code:0x28 ");
  EXPECT_EQ(view->PortItem(0)->text(2), "0MB");
  for (int port : {2, 3}) {
    EXPECT_EQ(view->PortItem(port)->text(1), "Ready") << port;
    EXPECT_EQ(view->PortItem(port)->text(2), "125MB") << port;
  }
  for (int port = 4; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "") << port;
  EXPECT_EQ(view->PortItem(1)->text(1), "");
  EXPECT_EQ(view->PortItem(1)->text(2), "");

  // Nothing else is queued: no further rescan.
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->Core().Identifying());
  EXPECT_EQ(ReadyTests(0), kReadyTries);

  // The library stays loaded for the next test of this program, which
  // expects the default rig.
  auto defaultRig = EmulatorExport<const char* (*)()>("DEVLNK_EmuDefaultRigText");
  ASSERT_TRUE(defaultRig);
  EXPECT_EQ(loadRig(defaultRig()), 0);
}

}  // namespace
}  // namespace trevik
