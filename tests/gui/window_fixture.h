#pragma once
// A console window's surroundings for a test: the program's folder and the
// current folder in a fresh work folder with a "frm.set", the profile in a
// folder of its own, messages captured, empty parameter records.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCursor>
#include <QDir>
#include <QString>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "app/core/console_links.h"
#include "app/core/run_control.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/device_record.h"

#include "app/core/view_settings.h"
#include "params/device_param_record.h"
#include "shared/platform/program_folder.h"
#include "tests/gui/gui_test_main.h"
#include "tests/support/test_support.h"

namespace trevik::test {

// `links` with a Start body that shows `phase` and `percent` and holds
// every disk there until `release` is set, then runs the real flow.
inline ConsoleLinks HoldStartUntil(std::atomic<bool>& release, uint8_t phase, uint32_t percent,
                                   ConsoleLinks links = DefaultConsoleLinks()) {
  links.bodies.start = [&release, phase, percent, flow = links.bodies.start](DeviceRecord& record) {
    record.SetPhase(phase, percent);
    while (!release) std::this_thread::yield();
    flow(record);
  };
  return links;
}

// The window identifies the ports on threads of their own and applies each
// result from its event loop: this runs the loop until every
// identification under way (and what waited for it) is applied.
inline void WaitForIdentification(CTrevikView* view) {
  for (int i = 0; i < 20000 && view->Core().Identifying(); ++i) QTest::qWait(1);
  EXPECT_FALSE(view->Core().Identifying()) << "the identification did not end";
}

// Shows the window, makes it the active one (where the platform allows)
// and waits for its first identification.
inline void ShowActiveIdentified(CMainFrame& frame) {
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.activateWindow();
  (void)QTest::qWaitForWindowActive(&frame);
  WaitForIdentification(frame.View());
}

// The emulated library stays loaded once a window of this program bound it:
// a test starts on fresh disks of the default rig all the same, not on what
// an earlier test produced.
inline void FreshDefaultRig() {
  void* loaded = dlopen(TREVIK_EMULATOR_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (!loaded) return;
  auto load = reinterpret_cast<int (*)(const char*)>(dlsym(loaded, "DEVLNK_EmuLoadRigText"));
  auto text = reinterpret_cast<const char* (*)()>(dlsym(loaded, "DEVLNK_EmuDefaultRigText"));
  EXPECT_TRUE(load && text && load(text()) == 0);
  dlclose(loaded);
}

// Set when a held Start may go on; it lives as long as the program.
inline std::atomic<bool>& StartReleased() {
  static std::atomic<bool> released{false};
  return released;
}

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    FreshDefaultRig();
    QCursor::setPos(0, 0);  // no button of an earlier test's window under the pointer
    previous_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(work_.path()));
    previousProgramFolder_ = ProgramFolder();
    OverrideProgramFolder(work_.path());
    UseProfileIn(profile_.path());
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
    g_eepPath426 = work_.File("q426.eep");
    g_eepPath421 = work_.File("q421.eep");
    g_eepPath427 = work_.File("q427.eep");
    g_eepPathJQMUFD = work_.File("jqm.eep");
    // Every family counts as read, none came from the command line, whatever
    // an earlier start-up of this program left.
    for (bool* flag : {&g_eepDefaults426, &g_eepDefaults421, &g_eepDefaults427, &g_eepDefaultsJQMUFD,
                       &g_cmdLineEep426, &g_cmdLineEep421, &g_cmdLineEep427, &g_cmdLineEepJQMUFD})
      *flag = false;
  }
  void TearDown() override {
    OverrideProgramFolder(previousProgramFolder_);
    QDir::setCurrent(previous_);
  }
  // A window closed during a batch or on a disk that never answered leaves
  // that marked: the next test starts idle.
  static void ForgetTheClosedRun() {
    g_workersLeftAtShutdown = 0;
    g_identificationsLeftAtShutdown = 0;
    g_stopFlag = 0;
    g_busy = g_running = 0;
    ClearRunCounters();
  }
  // Links whose Start holds every disk at `phase` and `percent` until
  // ReleaseStart(), then runs the real flow. The flag they wait on is not
  // the test's: a worker the window did not wait for may still read it.
  static ConsoleLinks HeldStart(uint8_t phase, uint32_t percent, ConsoleLinks links = DefaultConsoleLinks()) {
    StartReleased() = false;
    return HoldStartUntil(StartReleased(), phase, percent, std::move(links));
  }
  static void ReleaseStart() { StartReleased() = true; }
  // Space on the window: the run's identification is applied and the run
  // is under way.
  static ::testing::AssertionResult PressStart(CMainFrame& frame) {
    QTest::keyClick(&frame, Qt::Key_Space);
    WaitForIdentification(frame.View());
    if (!frame.View()->ProgressTimer().isActive()) return ::testing::AssertionFailure() << "Space did not start the run";
    return ::testing::AssertionSuccess();
  }
  // Until the run's timer stopped: every disk it started has reported.
  static ::testing::AssertionResult RunEnds(CMainFrame& frame) {
    for (int i = 0; i < 20000 && frame.View()->ProgressTimer().isActive(); ++i) QTest::qWait(1);
    if (frame.View()->ProgressTimer().isActive()) return ::testing::AssertionFailure() << "the run did not end";
    return ::testing::AssertionSuccess();
  }
  // Sixteen rows and the Capacity column.
  static ViewSettings SixteenRowsWithCapacity() {
    ViewSettings settings;
    settings.maxDevicesCode = 4;
    settings.show[COL_CAPACITY] = 1;
    return settings;
  }
  void WriteViewSettings(const ViewSettings& settings) { ASSERT_TRUE(SaveViewSettings(work_.File("frm.set"), settings)); }

  CapturedOutput output_;
  TempFolder work_;
  TempFolder profile_;
  QString previous_;
  std::string previousProgramFolder_;
};

}  // namespace trevik::test
