#include "app/core/console_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "devlink/commands/device_commands.h"
#include "params/device_param_record.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

using test::FakeDisk;

class ConsoleCoreTest : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ResetConsole(1);  // 4 rows
    g_viewSettings.show[COL_SERIAL_NUMBER] = 1;
  }

  void Start(ConsoleCore& core) {
    core.SetLogFolder(folder.path());
    core.InitialUpdate();
  }

  test::FakeRig rig;
};

TEST_F(ConsoleCoreTest, CreationShowsRowsAndIdentifiesPluggedPorts) {
  rig.Plug(0, "/dev/a");
  rig.Plug(2, "/dev/c", {0x81});
  ConsoleCore core(ui, rig.Links());
  Start(core);
  ASSERT_EQ(core.RowCount(), 4);
  EXPECT_EQ(core.Row(3).portText, "[ Port  4 ]");
  EXPECT_EQ(core.Row(0).status, "Ready");
  EXPECT_EQ(core.Row(0).image, IMAGE_READY);
  EXPECT_EQ(core.Row(0).columns[COL_SERIAL_NUMBER], "IDENTIFIED0000");
  EXPECT_EQ(core.Row(1).status, "");
  EXPECT_EQ(core.Row(1).image, IMAGE_NO_DISK);
  EXPECT_EQ(rig.identified[1], 0);
  // "Ready" tells the disk, except a QD426 disk, which never hears a status.
  EXPECT_EQ(rig.StatusOf(0), (std::vector<std::array<int, 3>>{{0, 1, 1}}));
  EXPECT_TRUE(rig.StatusOf(2).empty());
}

TEST_F(ConsoleCoreTest, StartRunsEveryDiskToItsResultAndWritesTheLog) {
  rig.Plug(0, "/dev/a", {0x12});
  rig.Plug(1, "/dev/b", {0x81});
  rig.Plug(3, "/dev/d", {0x71, 0x53});
  rig.workerErrors[3] = DEVERR_BAD_BLOCKS;
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  std::memcpy(g_param421.StartSerial, "0000000000FFFF", 14);
  g_param421.SNInterval = 1;

  core.OnStart();
  ASSERT_TRUE(ui.timer);
  EXPECT_EQ(g_busy, 1);
  EXPECT_EQ(g_startedCount, 3);
  EXPECT_EQ(core.Row(0).status, "Start");
  EXPECT_EQ(std::string(g_deviceList[0]->serialNumber, 14), "00000000010000");
  EXPECT_EQ(std::string(g_param421.StartSerial, 14), "00000000010000");
  // The refusal while running.
  core.OnRefresh();
  EXPECT_EQ(output.messages.back(), "Process Is Running !");

  while (g_deviceList[3]->phase.load() != PHASE_CHKBLK) std::this_thread::yield();
  core.OnProgressTimer();
  EXPECT_EQ(core.Row(3).status, "Chkblk 50%");
  EXPECT_GE(core.Row(3).image, 2);
  EXPECT_LE(core.Row(3).image, 5);

  rig.release = true;
  RunToEnd(core);
  EXPECT_EQ(core.Row(0).status, "OK");
  EXPECT_EQ(core.Row(0).image, IMAGE_PASSED);
  EXPECT_EQ(core.Row(1).status, "OK");
  EXPECT_EQ(core.Row(3).status, "Code:0x44 ");
  EXPECT_EQ(core.Row(3).image, IMAGE_ERROR);
  EXPECT_EQ(g_busy, 0);
  EXPECT_EQ(g_deviceList[0]->GetRunState(), RUN_REPORTED);
  // Before the job: sub-command 4; the result: 1 passed, 2 failed.
  auto status0 = rig.StatusOf(0);
  EXPECT_EQ(status0[status0.size() - 2], (std::array<int, 3>{0, 4, 0}));
  EXPECT_EQ(status0.back(), (std::array<int, 3>{0, 1, 1}));
  EXPECT_EQ(rig.StatusOf(3).back(), (std::array<int, 3>{3, 1, 2}));
  EXPECT_TRUE(rig.StatusOf(1).empty());

  std::string log = Log();
  EXPECT_NE(log.find("Port 0 : Connect\r\nstatus : OK\r\n"), std::string::npos);
  EXPECT_NE(log.find("Port 2 : no device\r\n"), std::string::npos);
  EXPECT_NE(log.find("Port 3 : Connect\r\nstatus : Code:0x44 \r\n"), std::string::npos);
  EXPECT_NE(log.find("Serial Number : 00000000010000\r\n"), std::string::npos);
  // Every family with a started disk has its file written, with its last
  // serial number; the others are left alone.
  EXPECT_TRUE(std::ifstream(g_eepPath426).good());
  std::ifstream written421(g_eepPath421);
  const std::string text421{std::istreambuf_iterator<char>(written421), {}};
  EXPECT_NE(text421.find("\r\nStartSerial:00000000010000\r\n"), std::string::npos) << text421;
  EXPECT_TRUE(std::ifstream(g_eepPathJQMUFD).good());
  EXPECT_FALSE(std::ifstream(g_eepPath427).good());
}

TEST_F(ConsoleCoreTest, StartRefusesWhenAnyDiskFailsItsCheck) {
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b", {0x12, 0x24, 0x80});
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();
  EXPECT_FALSE(ui.timer);
  EXPECT_EQ(rig.bodiesRun, 0);
  EXPECT_EQ(output.messages.back(), "Device Checking Error, Please Check Device Setting!!!");
  EXPECT_EQ(core.Row(1).status, "Code:0x13 ");
  EXPECT_EQ(g_startedCount, 0);
  EXPECT_FALSE(RefusedAsRunning());
}

TEST_F(ConsoleCoreTest, StopGivesNotCompleteInRowAndLog) {
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b");
  rig.workerErrors[1] = DEVERR_STRESS;
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();
  while (g_deviceList[1]->phase.load() == 0) std::this_thread::yield();
  core.OnProgressTimer();
  core.OnStopRunning();
  EXPECT_EQ(g_busy, 0);
  EXPECT_TRUE(RefusedAsRunning());  // until every result is shown
  RunToEnd(core);
  EXPECT_EQ(core.Row(0).status, "Not Complete");
  EXPECT_EQ(core.Row(0).image, IMAGE_ERROR);
  EXPECT_EQ(rig.StatusOf(0).back(), (std::array<int, 3>{0, 1, 0}));
  EXPECT_EQ(core.Row(1).status, "Code:0x88(0) ");  // a stopped disk that failed shows its codes
  EXPECT_EQ(core.Row(1).color, kErrorColor);
  EXPECT_EQ(rig.StatusOf(1).back(), (std::array<int, 3>{1, 1, 2}));
  EXPECT_EQ(g_stopFlag, 0);
  std::string log = Log();
  EXPECT_NE(log.find("Port 0 : Connect\r\nstatus : Not Complete\r\n"), std::string::npos);
  EXPECT_NE(log.find("Port 1 : Connect\r\nstatus : Code:0x88(0) \r\n"), std::string::npos);
}

// Quick Test runs until it is stopped: a disk whose checks failed meanwhile
// ends with its codes, not with the text of the step it stood at, and a
// disk that passed them ends "Not Complete".
TEST_F(ConsoleCoreTest, StoppedQuickTestShowsTheCodesOfAFailedDisk) {
  constexpr uint32_t kInfoMismatch = 1u << 18;    // token 0x74
  constexpr uint32_t kFormatMismatch = 1u << 26;  // token 0x94
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b");
  rig.workerPhase = {PHASE_STRESS, PHASE_STRESS};
  rig.workerErrors[1] = kInfoMismatch | kFormatMismatch;
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnQuickTest();
  ASSERT_TRUE(ui.timer);
  while (g_deviceList[1]->phase.load() == 0) std::this_thread::yield();
  core.OnProgressTimer();
  ASSERT_EQ(core.Row(1).status, "Stress 50%");
  core.OnStopRunning();
  RunToEnd(core);
  EXPECT_EQ(core.Row(0).status, "Not Complete");
  EXPECT_EQ(core.Row(1).status, "Code:0x74 0x94 ");
  EXPECT_EQ(core.Row(1).image, IMAGE_ERROR);
  EXPECT_EQ(core.Row(1).color, kErrorColor);
  EXPECT_EQ(rig.StatusOf(1).back(), (std::array<int, 3>{1, 1, 2}));
}

// F8 that removed no disk clears the rows as always and tells the operator
// why; one that removed a disk says nothing.
TEST_F(ConsoleCoreTest, EjectThatRemovesNothingSaysWhy) {
  struct Case {
    const char* name;
    bool linked;
    EjectTally tally;
    std::string message;  // empty: none
  } cases[] = {
      {"no eject in this build", false, {}, "Nothing Was Ejected: the device library offers no eject !!!"},
      {"no device list", true, {.listOpened = false}, "Nothing Was Ejected: the device library offers no eject !!!"},
      {"no disk matches", true, {},
       "Nothing Was Ejected: no disk has the id USB\\Vid_0b3e&Pid_0530 or an id that Morlan.inf names !!!"},
      {"every eject refused", true, {.matched = 2},
       "Nothing Was Ejected: the system refused to eject the 2 disk(s) found !!!"},
      {"one disk ejected", true, {.matched = 2, .ejected = 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Plug(0, "/dev/a");
    rig.Plug(1, "/dev/b");
    ConsoleLinks links = rig.Links();
    std::vector<std::string> asked;
    if (c.linked) {
      links.eject = [&](const std::string& id) {
        asked.push_back(id);
        return c.tally;
      };
    }
    ConsoleCore core(ui, std::move(links));
    Start(core);
    g_deviceList[0]->vid = 0x0b3e;
    g_deviceList[0]->pid = 0x0530;
    output.messages.clear();
    core.OnEject();
    if (c.linked) {
      EXPECT_EQ(asked, (std::vector<std::string>{"USB\\Vid_0b3e&Pid_0530"}));
    }
    EXPECT_EQ(output.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(core.Row(row).status, "") << row;
      EXPECT_EQ(g_deviceList[row]->chipCode, 0) << row;
    }
  }
}

TEST_F(ConsoleCoreTest, DeviceChangeSequences) {
  ConsoleCore core(ui, rig.Links());
  Start(core);
  // A new path is only remembered; the same path seen again identifies it.
  rig.Plug(0, "/dev/a1");
  core.OnDeviceChange();
  EXPECT_EQ(rig.identified[0], 0);
  EXPECT_EQ(core.Row(0).status, "");
  core.OnDeviceChange();
  EXPECT_EQ(rig.identified[0], 1);
  EXPECT_EQ(core.Row(0).status, "Ready");

  // An error word with a bit above 0x7 survives other ports' changes.
  g_deviceList[0]->AddError(DEVERR_BAD_BLOCKS);
  rig.Plug(1, "/dev/b1");
  core.OnDeviceChange();
  EXPECT_EQ(g_deviceList[0]->Errors(), DEVERR_BAD_BLOCKS);

  // Unplug clears the record and the stored path.
  rig.Unplug(0);
  core.OnDeviceChange();
  EXPECT_EQ(g_deviceList[0]->chipCode, 0);
  EXPECT_EQ(g_portList[0]->devicePath[0], '\0');
  EXPECT_EQ(core.Row(0).status, "");
  EXPECT_EQ(g_deviceList[0]->Errors(), 0u);
}

TEST_F(ConsoleCoreTest, DeviceChangeDuringAndAfterStopWaitsForTheBatch) {
  rig.Plug(0, "/dev/a");
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();
  core.OnStopRunning();
  // g_busy is clear, but the worker still owns its record.
  rig.Plug(1, "/dev/b");
  core.OnDeviceChange();
  core.OnDeviceChange();
  EXPECT_TRUE(core.RescanPending());
  EXPECT_EQ(rig.identified[1], 0);
  EXPECT_EQ(g_startedCount, 1);
  const int identifiedBefore = rig.identified[0];
  RunToEnd(core);
  // One rescan after the results and the log: port 1's new path is
  // remembered and port 0, whose path is unchanged, is identified again
  // and keeps the result of its run.
  EXPECT_FALSE(core.RescanPending());
  EXPECT_EQ(rig.identified[0], identifiedBefore + 1);
  EXPECT_EQ(core.Row(0).status, "Not Complete");
  EXPECT_STREQ(g_portList[1]->devicePath, "/dev/b");
  EXPECT_NE(Log().find("Not Complete"), std::string::npos);
}

TEST_F(ConsoleCoreTest, NotificationDuringARescanIsHandledAfterIt) {
  ConsoleLinks links = rig.Links();
  ConsoleCore* self = nullptr;
  int nested = 0;
  links.identify = [identify = links.identify, &self, &nested](DeviceRecord& record) {
    if (nested++ == 0) self->OnDeviceChange();  // as if a message box let it through
    identify(record);
  };
  ConsoleCore core(ui, std::move(links));
  self = &core;
  rig.Plug(0, "/dev/a");
  Start(core);  // the notification during creation waits for its end
  EXPECT_EQ(rig.identified[0], 2);
  EXPECT_FALSE(core.RescanPending());
  nested = 0;
  core.OnDeviceChange();  // the same during a rescan
  EXPECT_EQ(rig.identified[0], 4);
  EXPECT_FALSE(core.RescanPending());
}

// Notifications noted before their rescan runs are merged into it: every
// port is identified once however long the burst. A burst of one still only
// remembers a new path; a longer one holds the later notification that
// identifies it.
TEST_F(ConsoleCoreTest, ABurstOfNotificationsCostsOneRescan) {
  rig.Plug(0, "/dev/a");
  ConsoleCore core(ui, rig.Links());
  Start(core);
  struct Burst {
    int notifications;
    const char* newDiskStatus;
    int newDiskIdentified;
  };
  int plug = 0;
  for (const Burst burst : {Burst{1, "", 0}, Burst{2, "Ready", 1}, Burst{16, "Ready", 1}}) {
    SCOPED_TRACE(burst.notifications);
    rig.Plug(1, "/dev/b" + std::to_string(++plug));
    rig.identified = {};
    EXPECT_TRUE(core.NoteDeviceChange());  // the first one queues the rescan
    for (int i = 1; i < burst.notifications; ++i) EXPECT_FALSE(core.NoteDeviceChange());
    core.OnDeviceChange();
    EXPECT_EQ(rig.identified[0], 1);
    EXPECT_EQ(rig.identified[1], burst.newDiskIdentified);
    EXPECT_EQ(core.Row(0).status, "Ready");
    EXPECT_EQ(core.Row(1).status, burst.newDiskStatus);
    EXPECT_EQ(g_portList[1]->devicePath, rig.paths[1]);
  }
}

// Notifications that arrive while a rescan runs queue exactly one more,
// which sees what changed meanwhile.
TEST_F(ConsoleCoreTest, NotificationsDuringARescanQueueExactlyOneMore) {
  ConsoleLinks links = rig.Links();
  ConsoleCore* self = nullptr;
  bool changeDuringRescan = false;
  int queued = 0;
  links.identify = [identify = links.identify, &self, &changeDuringRescan, &queued, this](DeviceRecord& record) {
    if (changeDuringRescan && record.portIndex == 0) {
      rig.Plug(3, "/dev/d");  // two notifications for the plug, one for an unplug elsewhere
      for (int i = 0; i < 3; ++i) queued += self->NoteDeviceChange() ? 1 : 0;
    }
    identify(record);
  };
  ConsoleCore core(ui, std::move(links));
  self = &core;
  rig.Plug(0, "/dev/a");
  Start(core);
  rig.identified = {};
  changeDuringRescan = true;
  ASSERT_TRUE(core.NoteDeviceChange());
  core.OnDeviceChange();
  changeDuringRescan = false;
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(rig.identified[0], 1);
  EXPECT_EQ(core.Row(3).status, "");  // its path seen once, by a rescan of one notification
  core.OnDeviceChange();  // the one queued during the rescan
  EXPECT_EQ(rig.identified[0], 2);
  EXPECT_EQ(rig.identified[3], 1);
  EXPECT_EQ(core.Row(3).status, "Ready");
  EXPECT_TRUE(core.NoteDeviceChange());  // nothing is queued any more
}

TEST_F(ConsoleCoreTest, SerialNumbersStepAndNeverWrap) {
  const char* serials[] = {"0000000000FFFF", "FFFFFFFFFFFFFF", "00000000000009", "0000000000ab 1", "FFFFFFFFFFFFF0"};
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[0]), 1), "00000000010000");
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[1]), 1), std::nullopt);
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[4]), 15), "FFFFFFFFFFFFFF");
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[4]), 16), std::nullopt);
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[2]), 0), "0000000000000A");
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[2]), 100), "0000000000000A");
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[2]), 99), "0000000000006C");
  EXPECT_EQ(NextSerialNumber(reinterpret_cast<const char(&)[14]>(*serials[3]), 1), "000000000000AC");
}

TEST_F(ConsoleCoreTest, SerialModeLettersFollowTheFamily) {
  rig.Plug(0, "/dev/a");
  ConsoleCore core(ui, rig.Links());
  Start(core);
  g_param421.serialLetterA = 'S';
  g_param421.serialLetterB = 'T';
  core.OnStart();
  RunToEnd(core);
  EXPECT_EQ(g_deviceList[0]->serialModeA, 'S');
  EXPECT_EQ(g_deviceList[0]->serialModeB, 'T');
  EXPECT_EQ(std::string(g_deviceList[0]->serialNumber, 14), "IDENTIFIED0000");  // not numbered
}

TEST_F(ConsoleCoreTest, EraseShowsBadBlockTotalsAndAsksToRemove) {
  rig.Plug(0, "/dev/a", {0x21});
  rig.workerPhase[0] = PHASE_ERASE_DISK;
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnErase();
  EXPECT_FALSE(ui.timer);  // not enabled
  g_specificEnabled = 1;
  core.OnErase();
  ASSERT_TRUE(ui.timer);
  EXPECT_EQ(ui.questions.back(), "All information in flash will be destroyed and return to initial state, continue this step?");
  while (g_deviceList[0]->phase.load() == 0) std::this_thread::yield();
  core.OnProgressTimer();
  EXPECT_EQ(g_lastStepMarker, 247);
  g_deviceList[0]->totalBadBlocks = 12;
  rig.release = true;
  RunToEnd(core);
  EXPECT_EQ(rig.lastBody, "erase");
  EXPECT_EQ(core.Row(0).status, "12");
  EXPECT_EQ(output.messages.back(), "Please Remove All Devices!!!");
  EXPECT_FALSE(std::ifstream(folder.File("Log.txt")).good());
}

TEST_F(ConsoleCoreTest, RestoreAsksTheModeOnlyForSpecialFlash) {
  g_specificEnabled = 1;
  rig.Plug(0, "/dev/a", {0x12, 0x24});
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnRestore();
  RunToEnd(core);
  EXPECT_EQ(ui.restoreDialogs, 0);
  EXPECT_EQ(rig.lastBody, "restore");

  rig.Plug(1, "/dev/b", {0x12, 0x0E});
  core.OnDeviceChange();
  core.OnDeviceChange();
  ui.restoreChoice = 0;  // cancelled
  core.OnRestore();
  EXPECT_EQ(ui.restoreDialogs, 1);
  EXPECT_FALSE(ui.timer);
  EXPECT_FALSE(RefusedAsRunning());
  ui.restoreChoice = kRestoreComplete;
  core.OnRestore();
  RunToEnd(core);
  EXPECT_EQ(g_restoreMode, kRestoreComplete);
}

TEST_F(ConsoleCoreTest, LedTestFailsSilentlyAndNothingToDoIsInvisible) {
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();  // no disk: nothing visible
  EXPECT_FALSE(ui.timer);
  EXPECT_TRUE(output.messages.empty());
  rig.Plug(0, "/dev/a", {0x12, 0x24, 0, 250000, DEVERR_PRECHECK});
  core.OnDeviceChange();
  core.OnDeviceChange();
  core.OnLedTest();
  EXPECT_FALSE(ui.timer);
  EXPECT_TRUE(output.messages.empty());
  core.OnQuickTest();
  EXPECT_EQ(output.messages.back(), "Device Checking Error!!!");
}

TEST_F(ConsoleCoreTest, ShutdownStopsAndJoinsRunningWorkers) {
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b");
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();
  core.Shutdown();
  EXPECT_TRUE(g_deviceList.empty());
  EXPECT_EQ(rig.bodiesRun, 2);
  g_stopFlag = 0;
}

TEST_F(ConsoleCoreTest, ShutdownLeavesAWorkerThatNeverEndsAfterTheStopWait) {
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b");
  std::atomic<bool> answer{false};
  std::atomic<int> ended{0};
  ConsoleLinks links = rig.Links();
  // Port 1's disk never answers its command, stop flag or not.
  links.bodies.start = [&answer, &ended, flow = links.bodies.start](DeviceRecord& record) {
    if (record.portIndex == 1) {
      while (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      record.SetRunState(RUN_STOPPED);
    } else {
      flow(record);
    }
    ++ended;
  };
  g_workersLeftAtShutdown = 0;
  ConsoleCore core(ui, links);
  Start(core);
  core.SetWorkerStopWait(100);
  core.OnStart();
  ASSERT_EQ(g_startedCount, 2);
  core.Shutdown();
  EXPECT_TRUE(g_deviceList.empty());
  EXPECT_EQ(g_workersLeftAtShutdown, 1);
  EXPECT_EQ(ended, 1);
  answer = true;
  // The left worker tells its disk's result after its body returns, through
  // the rig this test owns: wait for that last command too, so the rig
  // outlives every call made into it.
  const auto resultTold = [this] {
    std::lock_guard lock(rig.mutex);
    return std::any_of(rig.statusLog.begin(), rig.statusLog.end(),
                       [](const std::array<int, 3>& entry) { return entry[0] == 1 && entry[1] == STATUS_SHOW; });
  };
  for (int i = 0; i < 5000 && (ended < 2 || !resultTold()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(resultTold());
  g_workersLeftAtShutdown = 0;
  g_stopFlag = 0;
}

TEST_F(ConsoleCoreTest, EnumeratePortsNeedsTheGestureAndMaxDevicesEmptiesTheLists) {
  rig.Plug(0, "/dev/a");
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.SetMaxDevices(2);
  EXPECT_EQ(core.RowCount(), 8);
  EXPECT_TRUE(g_deviceList.empty());
  EXPECT_EQ(output.messages.back(),
            "You Must Replug All Devices Then Press Key[F3]=(Enumerate Ports) To Identify USB Port Again!!!");
  core.OnEnumeratePorts();
  EXPECT_TRUE(g_deviceList.empty());
  g_enumerateEnabled = 1;
  core.OnEnumeratePorts();
  EXPECT_EQ(g_deviceList.size(), 8u);
  EXPECT_EQ(output.messages.back(), "Number of Input Devices Is Not Matched With Maximun Devices List!!!");
  EXPECT_EQ(core.Row(0).status, "Ready");
  EXPECT_EQ(g_enumerateEnabled, 0);
}

TEST_F(ConsoleCoreTest, ColumnToggleDuringABatchTouchesNoRecord) {
  rig.Plug(0, "/dev/a");
  rig.release = false;
  ConsoleCore core(ui, rig.Links());
  Start(core);
  core.OnStart();
  // The worker tells the disk its job has started before its body runs.
  for (int i = 0; i < 10000 && rig.bodiesRun == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(rig.bodiesRun, 1);
  const size_t statusCount = rig.StatusCount();
  core.SetColumnShown(COL_CAPACITY, true);
  EXPECT_EQ(rig.StatusCount(), statusCount);
  EXPECT_EQ(core.Columns().IndexOf(COL_CAPACITY), 2);
  EXPECT_EQ(core.Columns().IndexOf(COL_SERIAL_NUMBER), 3);
  rig.release = true;
  RunToEnd(core);
  core.SetColumnShown(COL_CAPACITY, false);
  EXPECT_EQ(core.Columns().IndexOf(COL_SERIAL_NUMBER), 2);
}

}  // namespace
}  // namespace trevik
