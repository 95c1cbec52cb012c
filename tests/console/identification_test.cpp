// The ports are identified all at once, each on a thread of its own, and
// every result is applied on the window's thread as it ends (a disk that
// never becomes ready holds no key, paint or timer);
// commands given meanwhile wait for the end and "Stop Running" drops them.
// No notification is lost: one that comes while disks are identified, or
// while a batch command's message box or dialog is open, is rescanned
// afterwards with every notification it stands for. A disk whose
// identification failed shows its code however it was identified.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "app/core/console_core.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "shared/platform/message_sink.h"
#include "tests/console/console_fixture.h"

namespace trevik {
namespace {

using test::FakeDisk;
using test::Gate;

class ConsoleIdentification : public test::ConsoleFixture {
 protected:
  void SetUp() override { ResetConsole(1); }  // 4 rows

  // The rig's links, with the identification of `port` held at `gate`.
  ConsoleLinks HoldPort(int port, Gate& gate) { return HoldPort(rig, port, gate); }
  static ConsoleLinks HoldPort(test::FakeRig& on, int port, Gate& gate) {
    ConsoleLinks links = on.Links();
    links.identify = [identify = links.identify, port, &gate](DeviceRecord& record) {
      if (record.portIndex == port) gate.Wait();
      identify(record);
    };
    return links;
  }

  // A core with an event loop, created on the rig as plugged and settled;
  // port 0's next identifications wait at `held`, closed now.
  std::unique_ptr<ConsoleCore> SettledCore(Gate& held) {
    ui.eventLoop = true;
    held.Open();
    auto core = std::make_unique<ConsoleCore>(ui, HoldPort(0, held));
    core->SetLogFolder(folder.path());
    core->InitialUpdate();
    ui.Settle(*core);
    held.Close();
    return core;
  }

  // Disks on ports 0 and 1, settled, then F5 with port 0's identification
  // held at `held`.
  std::unique_ptr<ConsoleCore> RefreshingTwoDisks(Gate& held) {
    rig.Plug(0, "/dev/a");
    rig.Plug(1, "/dev/b");
    auto core = SettledCore(held);
    core->OnRefresh();
    EXPECT_TRUE(held.AwaitHolder());
    return core;
  }

  // The window's queued device-change call after a plug's two
  // notifications (they are merged into one call).
  void PlugNotified(ConsoleCore& core, int port, const std::string& path, FakeDisk disk = {}) {
    PlugNotified(rig, core, port, path, disk);
  }
  static void PlugNotified(test::FakeRig& on, ConsoleCore& core, int port, const std::string& path, FakeDisk disk = {}) {
    on.Plug(port, path, disk);
    EXPECT_TRUE(core.NoteDeviceChange());
    EXPECT_FALSE(core.NoteDeviceChange());
    core.OnDeviceChange();
  }

  test::FakeRig rig;
};

TEST_F(ConsoleIdentification, EveryPortIsIdentifiedAtOnceAndEachRowShownAsItsDiskEnds) {
  ui.eventLoop = true;
  Gate held;
  rig.Plug(0, "/dev/a");
  rig.Plug(1, "/dev/b");
  rig.Plug(3, "/dev/d");
  ConsoleCore core(ui, HoldPort(0, held));
  core.InitialUpdate();
  // Creation returned while port 0 is still being identified.
  ASSERT_TRUE(held.AwaitHolder());
  EXPECT_TRUE(core.Identifying());
  EXPECT_EQ(core.Row(0).status, "");
  // The other disks are shown as their results come in.
  while (core.Row(1).status.empty() || core.Row(3).status.empty()) ASSERT_TRUE(ui.RunNextPosted());
  EXPECT_EQ(core.Row(1).status, "Ready");
  EXPECT_EQ(core.Row(3).status, "Ready");
  EXPECT_EQ(core.Row(0).status, "");
  EXPECT_TRUE(core.Identifying());
  held.Open();
  ui.Settle(core);
  EXPECT_EQ(core.Row(0).status, "Ready");
  EXPECT_EQ(core.Row(0).image, IMAGE_READY);
  EXPECT_FALSE(held.TimedOut()) << "the identification held the caller";
  EXPECT_EQ(rig.identified, (std::array<int, 16>{1, 1, 0, 1}));
  EXPECT_EQ(ui.librariesBound, 1);
}

TEST_F(ConsoleIdentification, CommandsGivenMeanwhileWaitAndStopDropsThem) {
  // F5 identifies again; Start and F5 given meanwhile wait for its end.
  Gate held;
  auto settled = RefreshingTwoDisks(held);
  ConsoleCore& core = *settled;
  core.OnStart();
  core.OnRefresh();
  EXPECT_EQ(rig.bodiesRun, 0);
  EXPECT_FALSE(ui.timer);
  // Stop drops both.
  core.OnStopRunning();
  held.Open();
  ui.Settle(core);
  EXPECT_EQ(rig.identified[0], 2);
  EXPECT_EQ(rig.identified[1], 2);
  EXPECT_FALSE(ui.timer);
  EXPECT_EQ(rig.bodiesRun, 0);

  // Without Stop, Start runs once the identification has ended: it
  // identifies every disk again and starts them.
  held.Close();
  core.OnRefresh();
  ASSERT_TRUE(held.AwaitHolder());
  core.OnStart();
  EXPECT_FALSE(ui.timer);
  held.Open();
  ui.Settle(core);
  EXPECT_EQ(rig.identified[0], 4);
  ASSERT_TRUE(ui.timer);
  EXPECT_EQ(g_startedCount, 2);
  RunToEnd(core);
  EXPECT_EQ(core.Row(0).status, "OK");
  EXPECT_EQ(core.Row(1).status, "OK");
}

TEST_F(ConsoleIdentification, StopWhileABatchIdentifiesItsDisksStartsNone) {
  Gate held;
  rig.Plug(0, "/dev/a");
  auto settled = SettledCore(held);
  ConsoleCore& core = *settled;
  core.OnQuickTest();
  ASSERT_TRUE(held.AwaitHolder());
  core.OnStopRunning();
  held.Open();
  ui.Settle(core);
  EXPECT_FALSE(ui.timer);
  EXPECT_EQ(rig.bodiesRun, 0);
  EXPECT_FALSE(RefusedAsRunning());
  EXPECT_EQ(core.Row(0).status, "Ready");
  g_stopFlag = 0;
}

// The operator who stopped a batch while its disks were identified is not
// told why it would not have started: the rows show the checks' codes, and
// no message box follows the Stop.
TEST_F(ConsoleIdentification, StopWhileABatchIdentifiesItsDisksTellsNoFailedCheck) {
  struct Case {
    const char* name;
    BatchCommand command;
    bool unreadFamily;  // the QD421 parameters were not read
  };
  const Case cases[] = {
      {"Start, a write-protected disk", BatchCommand::Start, false},
      {"Start, parameters not read", BatchCommand::Start, true},
      {"Quick Test, a write-protected disk", BatchCommand::QuickTest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConsole(1);
    g_eepDefaults421 = c.unreadFamily;
    test::FakeRig rig;
    rig.Plug(0, "/dev/a");
    rig.Plug(1, "/dev/b", {0x12, 0x24, 0x80});
    Gate held;
    ui.eventLoop = true;
    held.Open();
    ConsoleCore core(ui, HoldPort(rig, 0, held));
    core.SetLogFolder(folder.path());
    core.InitialUpdate();
    ui.Settle(core);
    held.Close();
    output.messages.clear();
    core.RunBatch(c.command);
    ASSERT_TRUE(held.AwaitHolder());
    core.OnStopRunning();
    held.Open();
    ui.Settle(core);
    EXPECT_EQ(output.messages, std::vector<std::string>{});
    EXPECT_FALSE(ui.timer);
    EXPECT_EQ(rig.bodiesRun, 0);
    EXPECT_FALSE(RefusedAsRunning());
    EXPECT_EQ(core.Row(1).image, IMAGE_ERROR);
    g_stopFlag = 0;
  }
}

TEST_F(ConsoleIdentification, ADeviceChangeWhileDisksAreIdentifiedIsRescannedAfterwards) {
  ui.eventLoop = true;
  Gate held;
  rig.Plug(0, "/dev/a");
  ConsoleCore core(ui, HoldPort(0, held));
  core.InitialUpdate();
  ASSERT_TRUE(held.AwaitHolder());
  // A disk plugged while the window starts.
  PlugNotified(core, 2, "/dev/c");
  EXPECT_TRUE(core.RescanPending());
  EXPECT_EQ(rig.identified[2], 0);
  held.Open();
  ui.Settle(core);
  EXPECT_FALSE(core.RescanPending());
  EXPECT_EQ(core.Row(2).status, "Ready");
  EXPECT_EQ(rig.identified[2], 1);
  EXPECT_EQ(core.Row(0).status, "Ready");
}

TEST_F(ConsoleIdentification, ColumnsShownWhileDisksAreIdentifiedAreFilled) {
  Gate held;
  auto settled = RefreshingTwoDisks(held);
  ConsoleCore& core = *settled;
  ASSERT_TRUE(ui.RunNextPosted());  // port 1, the only one not held
  const size_t statusCommands = rig.statusLog.size();
  core.SetColumnShown(COL_CAPACITY, true);
  EXPECT_EQ(rig.statusLog.size(), statusCommands);  // no check, no status command
  EXPECT_EQ(core.Row(1).columns[COL_CAPACITY], "122MB");
  held.Open();
  ui.Settle(core);
  EXPECT_EQ(core.Row(0).columns[COL_CAPACITY], "122MB");
}

// A message box or dialog of a batch command lets the notifications of a
// plug through while the batch holds the rescan back; the rescan after it
// stands for both, so the disk is identified and shown.
TEST_F(ConsoleIdentification, APlugWhileABatchMessageBoxIsOpenIsShownAfterIt) {
  struct Case {
    const char* name;
    BatchCommand command;
    FakeDisk disk0;
    const char* serial;      // StartSerial of QD421
    uint8_t restoreChoice;   // the restore-mode dialog's answer
    bool runs;
  };
  const Case cases[] = {
      {"device check error", BatchCommand::Start, {0x12, 0x24, 0x80}, "00000000000001", kRestoreNormal, false},
      {"serial numbers used up", BatchCommand::Start, {}, "FFFFFFFFFFFFFF", kRestoreNormal, false},
      {"restore mode cancelled", BatchCommand::Restore, {0x12, 0x000E}, "00000000000001", 0, false},
      {"restore mode chosen", BatchCommand::Restore, {0x12, 0x000E}, "00000000000001", kRestoreNormal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConsole(1);
    g_specificEnabled = 1;
    test::FakeRig rig;
    rig.Plug(0, "/dev/a", c.disk0);
    std::memcpy(g_param421.StartSerial, c.serial, 14);
    ui.restoreChoice = c.restoreChoice;
    ui.restoreDialogs = 0;
    ConsoleCore core(ui, rig.Links());
    core.SetLogFolder(folder.path());
    core.InitialUpdate();
    bool plugged = false;
    auto plugOnce = [&] {
      if (plugged) return;
      plugged = true;
      PlugNotified(rig, core, 2, "/dev/c");
    };
    SetMessageSink([&](std::string_view text) {
      output.messages.emplace_back(text);
      plugOnce();
    });
    ui.whileDialogOpen = [&] {
      if (ui.restoreDialogs) plugOnce();
    };
    core.RunBatch(c.command);
    ui.whileDialogOpen = {};
    ASSERT_TRUE(plugged);
    if (c.runs) {
      EXPECT_TRUE(core.RescanPending());
      RunToEnd(core);
    }
    EXPECT_FALSE(core.RescanPending());
    EXPECT_EQ(core.Row(2).status, "Ready");
    EXPECT_EQ(rig.identified[2], 1);
    SetMessageSink([this](std::string_view text) { output.messages.emplace_back(text); });
  }
}

// The settings sheet edits the parameter records that identification and
// the row checks read: a plug while it is open is rescanned once it closes,
// so no port is identified against a record half edited.
TEST_F(ConsoleIdentification, APlugWhileTheSettingsSheetIsOpenIsRescannedWhenItCloses) {
  ui.eventLoop = true;
  rig.Plug(0, "/dev/a");
  ConsoleCore core(ui, rig.Links());
  core.InitialUpdate();
  ui.Settle(core);
  bool identifiedMeanwhile = true;
  ui.whileDialogOpen = [&] {
    PlugNotified(core, 2, "/dev/c");
    identifiedMeanwhile = core.Identifying();
    EXPECT_TRUE(core.RescanPending());
  };
  core.OnSetting();
  ui.whileDialogOpen = {};
  EXPECT_EQ(ui.settingSheets, 1);
  EXPECT_FALSE(identifiedMeanwhile);
  ui.Settle(core);
  EXPECT_FALSE(core.RescanPending());
  EXPECT_EQ(core.Row(2).status, "Ready");
  EXPECT_EQ(rig.identified[2], 1);
}

TEST_F(ConsoleIdentification, ADiskWhoseIdentificationFailedShowsItsCodeHoweverItWasIdentified) {
  const FakeDisk neverReady{0x12, 0x24, 0, 250000, DEVERR_COMMAND};
  ConsoleCore core(ui, rig.Links());
  core.InitialUpdate();
  auto expectCode = [&](const char* how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(core.Row(0).status, "Code:0x28 ");
    EXPECT_EQ(core.Row(0).image, IMAGE_ERROR);
    EXPECT_EQ(core.Row(0).color, kErrorColor);
  };
  // Plugged: the rescan of its two notifications identifies it.
  PlugNotified(core, 0, "/dev/a", neverReady);
  EXPECT_EQ(rig.identified[0], 1);
  expectCode("plugged");
  // Another port's plug identifies it again.
  PlugNotified(core, 1, "/dev/b");
  EXPECT_EQ(rig.identified[0], 2);
  expectCode("rescanned");
  core.OnRefresh();
  expectCode("refresh");
  // Once it identifies well, no stale code is left.
  rig.disks[0] = FakeDisk{};
  core.OnDeviceChange();
  EXPECT_EQ(core.Row(0).status, "Ready");
  EXPECT_EQ(g_deviceList[0]->Errors(), 0u);
  // A run's result stays beside it; a failed identification shows its code.
  g_deviceList[0]->AddError(DEVERR_BAD_BLOCKS);
  rig.disks[0] = neverReady;
  core.OnDeviceChange();
  EXPECT_EQ(g_deviceList[0]->Errors(), DEVERR_BAD_BLOCKS | DEVERR_COMMAND);
  expectCode("with a result");
  rig.disks[0] = FakeDisk{};
  core.OnDeviceChange();
  EXPECT_EQ(g_deviceList[0]->Errors(), DEVERR_BAD_BLOCKS);
  // Another disk on the port (a new path) does not take the previous
  // disk's result.
  PlugNotified(core, 0, "/dev/a2");
  EXPECT_EQ(core.Row(0).status, "Ready");
  EXPECT_EQ(g_deviceList[0]->Errors(), 0u);
}

// A disk that never answers holds its identification in a command, however
// the identification began: the shutdown waits for it no longer than for a
// running worker and leaves it running; once its command returns, the
// thread frees its own record and tells neither the core nor the window.
TEST_F(ConsoleIdentification, ShutdownLeavesAnIdentificationHeldInACommandAfterTheStopWait) {
  const std::pair<const char*, std::function<void(ConsoleCore&)>> ways[] = {
      {"Refresh", [](ConsoleCore& core) { core.OnRefresh(); }},
      {"device change",
       [](ConsoleCore& core) {
         EXPECT_TRUE(core.NoteDeviceChange());
         core.OnDeviceChange();
       }},
      {"first pass of Start", [](ConsoleCore& core) { core.OnStart(); }},
  };
  rig.Plug(0, "/dev/a");
  ui.eventLoop = true;
  for (const auto& [way, begin] : ways) {
    SCOPED_TRACE(way);
    Gate held(true);
    // Much longer than the stop wait: a shutdown that waits for the command
    // ends only after the gate has given up.
    auto alive = std::make_shared<int>();
    ConsoleLinks links = rig.Links();
    links.identify = [identify = links.identify, alive, &held](DeviceRecord& record) {
      held.Wait(std::chrono::seconds(30));
      identify(record);
    };
    const std::weak_ptr<int> threadsHoldLinks = alive;
    alive.reset();
    auto core = std::make_unique<ConsoleCore>(ui, std::move(links));
    core->InitialUpdate();
    ui.Settle(*core);
    held.Close();
    begin(*core);
    ASSERT_TRUE(held.AwaitHolder());
    core->OnStart();  // Space meanwhile waits for the identification
    g_identificationsLeftAtShutdown = 0;
    core->SetWorkerStopWait(100);
    core->Shutdown();
    EXPECT_TRUE(held.Holding()) << "the shutdown waited for the command";
    EXPECT_EQ(g_identificationsLeftAtShutdown, 1);
    EXPECT_TRUE(g_deviceList.empty());
    EXPECT_EQ(rig.bodiesRun, 0);
    EXPECT_NE(g_devLnk.Refresh, nullptr) << "the library was freed under the thread";

    core.reset();
    held.Open();
    for (int i = 0; i < 20000 && !threadsHoldLinks.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(threadsHoldLinks.expired()) << "the thread did not end";
    EXPECT_EQ(ui.RunPosted(), 0) << "the thread told the window after the shutdown";
    g_identificationsLeftAtShutdown = 0;
    g_stopFlag = 0;
  }
}

}  // namespace
}  // namespace trevik
