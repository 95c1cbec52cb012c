// No command reaches a disk from the window's thread: identification, the
// status indicator after it, the job's start and its result all go from a
// thread of the port. So a disk that never answers a command, at any of
// those moments, holds no key and no close of the window; the close ends
// within the workers' stop wait.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/run_control.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "tests/gui/window_fixture.h"

namespace trevik {
namespace {

template <typename Fn>
Fn EmulatorExport(const char* name) {
  return reinterpret_cast<Fn>(dlsym(g_devLnk.module, name));
}

int PlugPort(uint8_t port, bool plugged) {
  auto plug = EmulatorExport<int (*)(uint8_t, int)>("DEVLNK_EmuPlug");
  return plug ? plug(port, plugged ? 1 : 0) : -1;
}

// Every command the device link sends, counted by the thread it came from.
std::thread::id g_windowThread;
std::atomic<int> g_windowThreadCommands{0};
std::atomic<int> g_portThreadCommands{0};
DevLnkGetSCSICmdFn g_realSend = nullptr;

int CountingSend(uint8_t port, ScsiCommandBlock* block, int wait) {
  ++(std::this_thread::get_id() == g_windowThread ? g_windowThreadCommands : g_portThreadCommands);
  return g_realSend(port, block, wait);
}

// What the threads of a test's window still do after the test: kept out
// of its stack.
std::atomic<int> g_inFlight{0};
std::atomic<int> g_port0Told{0};

// Counts the commands while it lives; made and dropped while no thread of
// the console sends.
struct CommandCounter {
  CommandCounter() {
    g_windowThread = std::this_thread::get_id();
    g_windowThreadCommands = 0;
    g_portThreadCommands = 0;
    g_realSend = g_devLnk.GetSCSICmd;
    g_devLnk.GetSCSICmd = CountingSend;
  }
  ~CommandCounter() { g_devLnk.GetSCSICmd = g_realSend; }
};

// Unplugs port 0 after `limit` unless dismissed first: a window that waits
// for the disk's command is let go, and the test fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (wake_.wait_for(lock, limit, [this] { return dismissed_; })) return;
          fired_ = true;
          PlugPort(0, false);
        }) {}
  ~Watchdog() { Dismiss(); }
  void Dismiss() {
    {
      std::lock_guard lock(mutex_);
      dismissed_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool dismissed_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

std::string FourDisks(const std::string& port0Fault) {
  std::string rig;
  for (int port = 0; port < 4; ++port)
    rig += "[port " + std::to_string(port) + "]\ncontroller = QD71\npreset = large64\n" +
           (port == 0 ? port0Fault + "\n" : "");
  return rig;
}

class WindowThreadCommandsTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ViewSettings settings;
    settings.maxDevicesCode = 1;  // four rows
    WriteViewSettings(settings);
  }
  void TearDown() override {
    ForgetTheClosedRun();
    WindowFixture::TearDown();
  }
  // The console's links on `rig`, loaded as the window binds the library;
  // The console's links on `rig`; g_inFlight counts the status commands and
  // bodies under way, g_port0Told the status commands of port 0 that
  // returned as the last command of their thread (the one after the
  // identification, or the result).
  ConsoleLinks LinksOn(std::string rig, bool port0Runs = false) {
    g_inFlight = 0;
    g_port0Told = 0;
    ConsoleLinks links = DefaultConsoleLinks();
    links.bindLibrary = [bind = links.bindLibrary, rig = std::move(rig)] {
      const int bound = bind();
      auto loadRig = EmulatorExport<int (*)(const char*)>("DEVLNK_EmuLoadRigText");
      if (!loadRig || loadRig(rig.c_str()) != 0) ADD_FAILURE() << "no rig";
      return bound;
    };
    links.sendStatus = [send = links.sendStatus, port0Runs](uint8_t sub, uint8_t value, DeviceRecord& record) {
      ++g_inFlight;
      const bool last = sub == STATUS_SHOW && (!port0Runs || record.GetRunState() != RUN_BUSY);
      const int sent = send(sub, value, record);
      if (record.portIndex == 0 && last) ++g_port0Told;
      --g_inFlight;
      return sent;
    };
    links.bodies.start = [start = links.bodies.start](DeviceRecord& record) {
      ++g_inFlight;
      start(record);
      --g_inFlight;
    };
    return links;
  }
};

TEST_F(WindowThreadCommandsTest, IdentificationRescanStartAndResultsSendNothingFromTheWindowsThread) {
  CMainFrame frame(LinksOn(FourDisks("")));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  view->ProgressTimer().setInterval(1);
  ASSERT_EQ(view->PortItem(0)->text(1), "Ready");
  auto statusLog = EmulatorExport<size_t (*)(uint8_t, uint8_t*, size_t)>("DEVLNK_EmuDeviceStatusLog");
  ASSERT_TRUE(statusLog);
  uint8_t pairs[64] = {};
  const size_t toldAtPlug = statusLog(1, pairs, 32);
  EXPECT_EQ(toldAtPlug, 1u) << "the disk is told it is ready once it is identified";
  {
    CommandCounter counter;
    QTest::keyClick(&frame, Qt::Key_F5);
    test::WaitForIdentification(view);
    // A disk pulled and plugged again: the rescans of the device changes.
    ASSERT_EQ(PlugPort(2, false), 0);
    ASSERT_EQ(PlugPort(2, true), 0);
    const std::string plugged = g_devLnk.GetPortStatuses(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return plugged == g_portList[2]->devicePath && !view->Core().Identifying() &&
                 view->PortItem(2)->text(1) == "Ready";
        },
        20000));
    QTest::keyClick(&frame, Qt::Key_Space);
    test::WaitForIdentification(view);
    ASSERT_TRUE(view->ProgressTimer().isActive()) << "Space did not start the run";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->ProgressTimer().isActive(); }, 60000)) << "the run did not end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return g_inFlight == 0; }, 5000));
    EXPECT_EQ(g_windowThreadCommands, 0) << "the window's thread sent commands to the disks";
    EXPECT_GT(g_portThreadCommands, 0);
  }
  for (int port = 0; port < 4; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "OK") << port;
  // Port 1 was told ready at the plug, at F5, at each rescan of the device
  // changes and at Start, then the job's start and its result (and ready
  // again by a rescan that waited for the batch).
  const size_t told = statusLog(1, pairs, 32);
  ASSERT_GE(told, 5u);
  int jobStarts = 0;
  for (size_t i = 0; i < told; ++i) {
    if (pairs[2 * i] == STATUS_JOB_STARTS) {
      ++jobStarts;
      EXPECT_EQ(pairs[2 * i + 1], 0);
      EXPECT_GE(i, 3u) << "told the job's start before it was told ready at the plug, F5 and Start";
      continue;
    }
    EXPECT_EQ(pairs[2 * i], STATUS_SHOW) << i;
    EXPECT_EQ(pairs[2 * i + 1], STATUS_READY_OR_PASSED) << i;
  }
  EXPECT_EQ(jobStarts, 1);
  EXPECT_NE(pairs[2 * told - 2], STATUS_JOB_STARTS) << "no result was told";
}

TEST_F(WindowThreadCommandsTest, TheEndOfAnEraseAsksTheDisksOutWithoutHoldingTheWindow) {
  CMainFrame frame(LinksOn(FourDisks("")));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  view->ProgressTimer().setInterval(1);
  g_specificEnabled = 1;
  QTimer answer;  // OK to the question before the disks are erased
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  answer.start(5);
  QTest::keyClick(&frame, Qt::Key_F7);
  answer.stop();
  // The Erase started its disks (and may have ended them already).
  ASSERT_TRUE(QTest::qWaitFor([&] { return g_lastStepMarker == kRemoveDevicesMarker; }, 10000))
      << "Erase did not start";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ProgressTimer().isActive(); }, 60000)) << "the Erase did not end";
  // The batch has ended and the window runs its loop again: the request to
  // remove the disks is still to come.
  const auto asked = [&] {
    return std::count(output_.messages.begin(), output_.messages.end(), "Please Remove All Devices!!!");
  };
  EXPECT_EQ(asked(), 0) << "the window was held until the disks were asked out";
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked() == 1; }, 5000));
  g_specificEnabled = 0;
}

// A moment at which port 0's disk stops answering, and what shows that the
// window got there.
struct HangCase {
  const char* name;
  const char* fault;
  bool start;  // the moment comes in a Start
};

void PrintTo(const HangCase& c, std::ostream* out) { *out << c.name; }

class WindowThreadHangTest : public WindowThreadCommandsTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(WindowThreadHangTest, TheWindowAnswersAndClosesWithinTheStopWait) {
  const HangCase& c = GetParam();
  Watchdog watchdog(std::chrono::seconds(20));
  {
    CMainFrame frame(LinksOn(FourDisks(c.fault), c.start));
    frame.View()->Core().SetWorkerStopWait(300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    (void)QTest::qWaitForWindowActive(&frame);
    CTrevikView* view = frame.View();
    view->ProgressTimer().setInterval(1);
    auto othersShow = [&](const char* text) {
      return QTest::qWaitFor(
          [&] {
            for (int port = 1; port < 4; ++port)
              if (view->PortItem(port)->text(1) != text) return false;
            return true;
          },
          30000);
    };
    ASSERT_TRUE(othersShow("Ready"));
    if (c.start) {
      test::WaitForIdentification(view);
      QTest::keyClick(&frame, Qt::Key_Space);
      ASSERT_TRUE(othersShow("OK"));
      EXPECT_TRUE(view->ProgressTimer().isActive()) << "port 0's disk reported";
    } else {
      EXPECT_TRUE(view->Core().Identifying()) << "port 0's disk was identified";
    }
    // Port 0's disk does not answer: the window still answers keys, and its
    // event loop runs.
    QToolBar* bar = frame.CommandBar();
    const bool barShown = bar->isVisible();
    QTest::keyClick(&frame, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(bar->isVisible(), barShown);
    bool looped = false;
    QTimer::singleShot(0, [&] { looped = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return looped; }, 5000));
    QTest::keyClick(&frame, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(bar->isVisible(), barShown);
    EXPECT_FALSE(watchdog.Fired()) << "the window waited for the disk";

    QElapsedTimer closing;
    closing.start();
    frame.close();
    EXPECT_LT(closing.elapsed(), 300 + 3000) << "the close waited for the disk";
    EXPECT_FALSE(frame.isVisible());
  }
  EXPECT_FALSE(watchdog.Fired()) << "the window waited for the disk";
  watchdog.Dismiss();
  // The disk leaves its port: its command fails and its thread ends.
  PlugPort(0, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return g_port0Told > 0; }, 10000)) << "port 0's thread did not end";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WindowThreadHangTest,
    ::testing::Values(HangCase{"StatusAfterIdentification", "fault = hang opcode=0xFD sub=1", false},
                      HangCase{"JobStart", "fault = hang opcode=0xFD sub=4", true},
                      HangCase{"Result", "fault = hang opcode=0xFD sub=1 after=2", true},
                      HangCase{"BatchCommand", "fault = hang opcode=0x2A", true}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
