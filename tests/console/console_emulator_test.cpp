// Whole batches of the console core on the emulated rig, with the real
// identification, pre-check, status command and worker bodies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/core/console_core.h"
#include "devlink/identify/identify_device.h"
#include "app/core/headless_run.h"
#include "app/core/record_texts.h"
#include "devlink/devlnk_api.h"
#include "devlink/scsi_command_block.h"
#include "params/device_param_record.h"
#include "tests/console/console_fixture.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/immutable_file.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

class ConsoleOnEmulator : public test::ConsoleFixture {
 protected:
  void SetUp() override { ResetConsole(4); }

  // With `stopAtStart`, the operator's Esc comes right as the workers are
  // announced (the status command before each job), so every job meets
  // the stop flag at its first test.
  std::unique_ptr<ConsoleCore> MakeCore(test::EmulatorFixture& emu, bool stopAtStart = false) {
    ConsoleLinks links = DefaultConsoleLinks();
    if (stopAtStart) {
      links.sendStatus = [send = links.sendStatus](uint8_t sub, uint8_t value, DeviceRecord& record) {
        if (sub == 4) g_stopFlag = 1;
        return send(sub, value, record);
      };
    }
    links.bindLibrary = [] { return 1; };  // the fixture bound it
    links.freeLibrary = [] {};
    auto core = std::make_unique<ConsoleCore>(ui, std::move(links));
    core->SetLogFolder(folder.path());
    core->InitialUpdate();
    emu.onChange = [c = core.get()] { c->OnDeviceChange(); };
    return core;
  }

  // Releases the disks before their folder goes, and the core.
  static void Finish(test::EmulatorFixture& emu, std::unique_ptr<ConsoleCore>& core) {
    core.reset();
    emu.onChange = nullptr;
    emu.LoadRig("[port 0]\ncontroller = QD21\nplugged = 0\n");
  }
};

// The status line of one port in "Log.txt".
std::string LogStatus(const std::string& log, int port) {
  size_t at = log.find("Port " + std::to_string(port) + " : Connect\r\nstatus : ");
  if (at == std::string::npos) return "(missing)";
  at = log.find("status : ", at) + 9;
  return log.substr(at, log.find("\r\n", at) - at);
}

TEST_F(ConsoleOnEmulator, StartRunsTheDefaultRigAndLogsWhatTheRowsShow) {
  test::EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  ASSERT_EQ(core->RowCount(), 16);
  for (int port = 0; port < 16; ++port) EXPECT_EQ(core->Row(port).status, "Ready") << port;
  core->OnStart();
  ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
  RunToEnd(*core);
  const std::string log = Log();
  for (int port = 0; port < 16; ++port) {
    const std::string& status = core->Row(port).status;
    EXPECT_TRUE(status == "OK" || status.rfind("Code:", 0) == 0) << port << ": " << status;
    EXPECT_EQ(LogStatus(log, port), status) << port;
  }
  // QD426, QD421 and JQM-UFD disks of the default rig pass their flows.
  for (int port : {0, 1, 2, 3, 4, 6, 12, 13, 14, 15}) {
    EXPECT_EQ(core->Row(port).status, "OK") << port;
    EXPECT_EQ(core->Row(port).color, kNormalColor) << port;
  }
  // A QD426 disk never hears a status command; the others hear "start" and
  // their result.
  EXPECT_TRUE(emu.StatusLog(1).empty());
  auto status = emu.StatusLog(12);
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[status.size() - 2], (std::pair<uint8_t, uint8_t>{4, 0}));
  EXPECT_EQ(status.back(), (std::pair<uint8_t, uint8_t>{1, 1}));
  // Every family numbers its own disks, in port order.
  EXPECT_EQ(std::string(g_deviceList[12]->serialNumber, 14), "00000000000001");
  EXPECT_EQ(std::string(g_deviceList[15]->serialNumber, 14), "00000000000004");
}

TEST_F(ConsoleOnEmulator, AnInjectedFaultGivesExactlyItsToken) {
  for (const char* controller : {"Vtq2", "QD01", "QD21", "QD71"}) {
    std::string rig = std::string("[port 0]\ncontroller = ") + controller +
                      "\npreset = large64\nfault = corruptChip chip=0\n[port 1]\ncontroller = " + controller +
                      "\npreset = large64\nfault = commandFail opcode=0x2A times=0\n";
    test::EmulatorFixture emu(rig);
    ASSERT_TRUE(emu.ok()) << emu.error();
    auto core = MakeCore(emu);
    core->OnStart();
    RunToEnd(*core);
    EXPECT_EQ(core->Row(0).status, "Code:0x88(0) ") << controller;
    EXPECT_EQ(core->Row(0).color, kErrorColor) << controller;  // a row that shows an error is red
    EXPECT_EQ(LogStatus(Log(), 0), "Code:0x88(0) ") << controller;
    // A QD427 disk of this geometry ends at its disk-format check first.
    if (std::string(controller) != "QD21") {
      EXPECT_EQ(core->Row(1).status, "Code:0x28 ") << controller;
    }
    core.reset();
  }
}

// An emulated disk whose flash state cannot be kept in its backing folder
// has lost its content: the row and "Log.txt" show the failed command of
// every family, while the same disk beside it that can keep its state
// passes.
TEST_F(ConsoleOnEmulator, ADiskThatCannotKeepItsFlashStateFailsItsStart) {
  for (const char* controller : {"Vtq2", "QD01", "QD21", "QD71"}) {
    SCOPED_TRACE(controller);
    test::TempFolder backing;
    std::string rig = "[rig]\nbacking = " + backing.path() + "\n";
    for (int port : {0, 1}) rig += "[port " + std::to_string(port) + "]\ncontroller = " + controller + "\npreset = large64\n";
    test::EmulatorFixture emu(rig);
    ASSERT_TRUE(emu.ok()) << emu.error();
    auto core = MakeCore(emu);
    ASSERT_EQ(core->Row(0).status, "Ready");
    // Plugged with a file it could keep; nothing can replace it any more.
    std::filesystem::create_directories(backing.File("port00.flash/inside"));
    core->OnStart();
    ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
    RunToEnd(*core);
    EXPECT_NE(core->Row(0).status.find("0x28 "), std::string::npos) << core->Row(0).status;  // the failed command
    EXPECT_EQ(core->Row(0).color, kErrorColor);
    EXPECT_EQ(LogStatus(Log(), 0), core->Row(0).status);
    EXPECT_EQ(core->Row(1).status, "OK");
    EXPECT_EQ(LogStatus(Log(), 1), "OK");
    core.reset();
  }
}

// A change to a disk that cannot be kept fails the disk, at whichever
// command of a batch it comes: the save of each family's last page write
// of Start (a QD427's is its page-4 update), of a QD427's ClearBlk, of the
// first change of an Erase or a Restore, meeting a full or a read-only
// file system (a saveFail fault: root writes past the mode bits) or, before
// the batch, a folder in the flash file's place or a full file system
// (RLIMIT_FSIZE). The row (and for Start "Log.txt") shows the failed
// command; the same disk beside it that keeps its changes passes (Start,
// Erase).
enum class SaveFailsAt { kLastPageWrite, kClearBlk, kFirstChange };
struct KeepingBatch {
  const char* name;
  BatchCommand command;
  const char* controller;
  SaveFailsAt at;
};
void PrintTo(const KeepingBatch& b, std::ostream* out) { *out << b.name << " " << b.controller; }

std::vector<KeepingBatch> KeepingBatches() {
  std::vector<KeepingBatch> batches;
  for (const char* controller : {"Vtq2", "QD01", "QD21", "QD71"}) {
    batches.push_back({"Start", BatchCommand::Start, controller, SaveFailsAt::kLastPageWrite});
    batches.push_back({"Erase", BatchCommand::Erase, controller, SaveFailsAt::kFirstChange});
    batches.push_back({"Restore", BatchCommand::Restore, controller, SaveFailsAt::kFirstChange});
  }
  batches.push_back({"StartAtClearBlk", BatchCommand::Start, "QD21", SaveFailsAt::kClearBlk});
  return batches;
}

class ChangeNotKept : public ConsoleOnEmulator, public testing::WithParamInterface<KeepingBatch> {
 protected:
  // Port 0, with the fault, and (`twin`) the same disk on port 1 without it.
  static std::string RigOf(const std::string& backing, const std::string& controller, const std::string& fault,
                           bool twin) {
    std::string rig = "[rig]\nbacking = " + backing + "\n";
    for (int port = 0; port < (twin ? 2 : 1); ++port) {
      rig += "[port " + std::to_string(port) + "]\ncontroller = " + controller +
             "\npreset = large64\nclearArea = 2048 512\n";
      if (port == 0 && !fault.empty()) rig += "fault = " + fault + "\n";
    }
    return rig;
  }

  // Runs the batch on the rig's `disks` to its end; `before` comes just
  // before the batch starts.
  std::unique_ptr<ConsoleCore> Run(test::EmulatorFixture& emu, BatchCommand command, int disks,
                                   const std::function<void()>& before) {
    g_specificEnabled = 1;
    auto core = MakeCore(emu);
    output.messages.clear();
    before();
    core->RunBatch(command);
    if (!ui.timer) return core;
    for (int port = 0; port < disks; ++port)
      while (g_deviceList[port]->GetRunState() == RUN_BUSY) std::this_thread::yield();
    RunToEnd(*core);
    return core;
  }

};

TEST_P(ChangeNotKept, FailsTheDiskAtAnyCommand) {
  const KeepingBatch& batch = GetParam();
  // The command the save fails at, counted in the trace of a run that
  // keeps everything: the last of its kind.
  std::string filter;
  if (batch.at != SaveFailsAt::kFirstChange) {
    test::TempFolder backing;
    test::EmulatorFixture clean(RigOf(backing.path(), batch.controller, "", false));
    ASSERT_TRUE(clean.ok()) << clean.error();
    auto core = Run(clean, batch.command, 1, [] {});
    ASSERT_EQ(core->Row(0).status, "OK");
    const bool clearBlk = batch.at == SaveFailsAt::kClearBlk;
    const uint8_t opcode = clearBlk ? 0xFD : 0xFA, sub = clearBlk ? 0x0F : 0x00;
    int n = 0;
    for (const DevLnkEmuTraceEntry& e : clean.Trace(0)) n += e.opcode == opcode && e.sub == sub ? 1 : 0;
    ASSERT_GT(n, 0);
    filter = " opcode=" + std::to_string(opcode) + " sub=" + std::to_string(sub) + " nth=" + std::to_string(n);
    Finish(clean, core);
  }
  int ran = 0;
  const std::vector<std::string> failures = {"full", "readOnly", "folder before", "full before"};
  for (const std::string& failure : failures) {
    const bool before = failure.find(" before") != std::string::npos;
    if (before && batch.at != SaveFailsAt::kFirstChange) continue;  // these meet a batch at its first change
    SCOPED_TRACE(failure);
    test::TempFolder backing;
    const std::string fault = before ? "" : "saveFail error=" + failure + filter;
    // A Restore of the twin would take its whole pattern passes, many
    // times over a plain run's time under the sanitizers: Start and Erase
    // show the twin passing.
    const bool twin = batch.command != BatchCommand::Restore;
    test::EmulatorFixture emu(RigOf(backing.path(), batch.controller, fault, twin));
    ASSERT_TRUE(emu.ok()) << emu.error();
    std::unique_ptr<test::FileSizeLimit> limit;
    auto core = Run(emu, batch.command, twin ? 2 : 1, [&] {
      if (failure == "folder before") std::filesystem::create_directories(backing.File("port00.flash/inside"));
      // What no disk can keep: port 1 meets it as well and is not looked at.
      if (failure == "full before") limit = std::make_unique<test::FileSizeLimit>(0);
    });
    limit.reset();
    EXPECT_NE(core->Row(0).status.find("0x28 "), std::string::npos) << core->Row(0).status;
    EXPECT_EQ(core->Row(0).color, kErrorColor);
    if (batch.command == BatchCommand::Start) {
      EXPECT_EQ(LogStatus(Log(), 0), core->Row(0).status);
      EXPECT_EQ(LogStatus(Log(), 1), "OK");
    }
    if (twin && failure != "full before") {
      EXPECT_EQ(core->Row(1).status.find("Code:"), std::string::npos) << core->Row(1).status;
      EXPECT_EQ(core->Row(1).color, kNormalColor);
    }
    Finish(emu, core);
    ++ran;
  }
  EXPECT_EQ(ran, batch.at == SaveFailsAt::kFirstChange ? 4 : 2);
}

INSTANTIATE_TEST_SUITE_P(Batches, ChangeNotKept, testing::ValuesIn(KeepingBatches()),
                         [](const testing::TestParamInfo<KeepingBatch>& info) {
                           return std::string(info.param.name) + "_" + info.param.controller;
                         });

// Every change to an emulated disk's sector image is kept, or the disk
// fails: Start, Erase, Restore and Quick Test, each meeting an image made
// immutable, a full file system, or a folder or a pipe put in the image's
// place just before its first, a middle or its last change to the image.
// Every such run ends with the failed command in the row (and for Start in
// "Log.txt"), never "OK"; the same disk that meets nothing passes. An
// immutable image takes root and a file system that keeps the flag: a
// machine that cannot set it fails those rows, saying so.
enum class ImageFault { kImmutable, kFull, kFolder, kPipe };
struct ImageRow {
  const char* batchName;
  BatchCommand batch;
  const char* controller;
  const char* preset;
  ImageFault fault;
  const char* faultName;
};
void PrintTo(const ImageRow& r, std::ostream* out) { *out << r.batchName << " " << r.faultName; }

std::vector<ImageRow> ImageRows() {
  struct Batch {
    const char* name;
    BatchCommand command;
    const char* controller;
    const char* preset;
  };
  // The Restore's disk is restored by its controller (flash type 0x0E): a
  // restore by test patterns takes minutes a run.
  const Batch batches[] = {{"Start", BatchCommand::Start, "QD01", "large64"},
                           {"Erase", BatchCommand::Erase, "QD01", "large64"},
                           {"Restore", BatchCommand::Restore, "QD01", "special0e"},
                           {"QuickTest", BatchCommand::QuickTest, "QD01", "large64"}};
  const std::pair<ImageFault, const char*> faults[] = {{ImageFault::kImmutable, "Immutable"},
                                                       {ImageFault::kFull, "Full"},
                                                       {ImageFault::kFolder, "Folder"},
                                                       {ImageFault::kPipe, "Pipe"}};
  std::vector<ImageRow> rows;
  for (const Batch& b : batches)
    for (const auto& [fault, name] : faults) rows.push_back({b.name, b.command, b.controller, b.preset, fault, name});
  return rows;
}

// Ahead of the command numbered `nth` (from 1) sent to port 0 since it was
// armed, `before` runs on the thread that sends it.
class CommandHook {
 public:
  CommandHook() {
    real_ = g_devLnk.GetSCSICmd;
    g_devLnk.GetSCSICmd = &Send;
  }
  ~CommandHook() { g_devLnk.GetSCSICmd = real_; }
  void Arm(int nth, std::function<void()> before) {
    before_ = std::move(before);
    fired_ = false;
    sent_ = 0;
    nth_ = nth;
  }
  bool fired() const { return fired_; }

 private:
  static int Send(uint8_t port, ScsiCommandBlock* block, int one) {
    if (port == 0 && ++sent_ == nth_) {
      before_();
      fired_ = true;
    }
    return real_(port, block, one);
  }
  static inline DevLnkGetSCSICmdFn real_ = nullptr;
  static inline std::function<void()> before_;
  static inline std::atomic<int> sent_{0};
  static inline std::atomic<int> nth_{0};
  static inline std::atomic<bool> fired_{false};
};

class ImageNotKept : public ConsoleOnEmulator, public testing::WithParamInterface<ImageRow> {
 protected:
  std::string Rig(const std::string& backing) const {
    return "[rig]\nbacking = " + backing + "\n[port 0]\ncontroller = " + GetParam().controller +
           "\npreset = " + GetParam().preset + "\nclearArea = 2048 512\n";
  }

  // One batch on port 0 to its end; `armed` runs just before the batch and
  // `ended` once the disk's job has ended, before its result is shown. A
  // Quick Test tests a produced disk: a Start (which must pass) comes first.
  std::unique_ptr<ConsoleCore> Run(test::EmulatorFixture& emu, const std::function<void()>& armed,
                                   const std::function<void()>& ended) {
    g_specificEnabled = 1;
    auto core = MakeCore(emu);
    if (GetParam().batch == BatchCommand::QuickTest) {
      RunBatch(*core, BatchCommand::Start, [] {});
      EXPECT_EQ(core->Row(0).status, "OK") << "the Start before the Quick Test";
    }
    armed();
    RunBatch(*core, GetParam().batch, ended);
    return core;
  }

  void RunBatch(ConsoleCore& core, BatchCommand batch, const std::function<void()>& ended) {
    core.RunBatch(batch);
    if (ui.timer)
      while (g_deviceList[0]->GetRunState() == RUN_BUSY) std::this_thread::yield();
    ended();
    if (ui.timer) RunToEnd(core);
  }

  // What a disk that passed shows: "OK", or an Erase's or a Restore's count
  // of bad blocks.
  static bool Passed(const std::string& status) {
    return !status.empty() && status.find("Code:") == std::string::npos && status != "Not Complete";
  }
};

TEST_P(ImageNotKept, FailsTheDiskAtTheFirstAMiddleAndTheLastChange) {
  const ImageRow& row = GetParam();
  // The commands that change the image, numbered as sent in a run that
  // keeps everything: that run passes.
  std::vector<int> changes;
  {
    test::TempFolder backing;
    test::EmulatorFixture clean(Rig(backing.path()));
    ASSERT_TRUE(clean.ok()) << clean.error();
    auto core = Run(clean, [&] { clean.ClearTrace(0); }, [] {});
    ASSERT_TRUE(Passed(core->Row(0).status)) << core->Row(0).status;
    const std::vector<DevLnkEmuTraceEntry> trace = clean.Trace(0);
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].sectorsChanged) changes.push_back(static_cast<int>(i) + 1);
    Finish(clean, core);
  }
  ASSERT_FALSE(changes.empty()) << "the batch changed no sector of the image";

  const std::pair<const char*, int> moments[] = {
      {"first", changes.front()}, {"middle", changes[changes.size() / 2]}, {"last", changes.back()}};
  int ran = 0;
  for (const auto& [moment, nth] : moments) {
    SCOPED_TRACE(std::string("before the ") + moment + " change, command " + std::to_string(nth));
    test::TempFolder backing;
    const std::string image = backing.File("port00.img");
    test::EmulatorFixture emu(Rig(backing.path()));
    ASSERT_TRUE(emu.ok()) << emu.error();
    CommandHook hook;
    std::unique_ptr<test::ImmutableFile> immutable;
    std::unique_ptr<test::FileSizeLimit> limit;
    const auto meet = [&] {
      switch (row.fault) {
        case ImageFault::kImmutable: immutable = std::make_unique<test::ImmutableFile>(image); break;
        // No file of the process may grow: the flash file meets it as well.
        case ImageFault::kFull: limit = std::make_unique<test::FileSizeLimit>(0); break;
        case ImageFault::kFolder:
          std::filesystem::rename(image, image + ".aside");
          std::filesystem::create_directories(image + "/inside");
          break;
        case ImageFault::kPipe:
          std::filesystem::rename(image, image + ".aside");
          ::mkfifo(image.c_str(), 0600);
          break;
      }
    };
    auto core = Run(emu, [&] { hook.Arm(nth, meet); }, [&] { limit.reset(); });  // "Log.txt" finds room again
    ASSERT_TRUE(hook.fired()) << "the batch ended before the change";
    if (immutable) {
      ASSERT_TRUE(immutable->ok()) << immutable->why();
    }
    const std::string status = core->Row(0).status;
    EXPECT_FALSE(Passed(status)) << status;
    EXPECT_NE(status.find("0x28 "), std::string::npos) << status;  // the failed command
    EXPECT_EQ(core->Row(0).color, kErrorColor) << status;
    if (row.batch == BatchCommand::Start) {
      EXPECT_EQ(LogStatus(Log(), 0), status);
    }
    Finish(emu, core);
    immutable.reset();
    ++ran;
  }
  EXPECT_EQ(ran, 3);
}

INSTANTIATE_TEST_SUITE_P(Batches, ImageNotKept, testing::ValuesIn(ImageRows()),
                         [](const testing::TestParamInfo<ImageRow>& info) {
                           return std::string(info.param.batchName) + "_" + info.param.faultName;
                         });


// The serial column after Start: the family's "Auto" shows the number just
// given; without it the row keeps what identification read from the disk,
// the number of the batch before.
TEST_F(ConsoleOnEmulator, TheSerialColumnShowsTheAssignedNumberOnlyWithAuto) {
  g_viewSettings.show[COL_SERIAL_NUMBER] = 1;
  g_param421.Auto = '1';
  g_paramJQMUFD.Auto = '0';
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n[port 1]\ncontroller = QD71\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  EXPECT_EQ(core->Row(1).columns[COL_SERIAL_NUMBER], "");
  core->OnStart();
  RunToEnd(*core);
  ASSERT_EQ(core->Row(0).status, "OK");
  ASSERT_EQ(core->Row(1).status, "OK");
  EXPECT_EQ(core->Row(0).columns[COL_SERIAL_NUMBER], "00000000000001");
  EXPECT_EQ(core->Row(1).columns[COL_SERIAL_NUMBER], "");
  core->OnStart();
  RunToEnd(*core);
  EXPECT_EQ(core->Row(0).columns[COL_SERIAL_NUMBER], "00000000000002");
  // Read back from the disk at the second batch's identification.
  EXPECT_EQ(core->Row(1).columns[COL_SERIAL_NUMBER], "00000000000001");
  EXPECT_EQ(std::string(g_deviceList[1]->serialNumber, 14), "00000000000002");
  core->OnRefresh();
  EXPECT_EQ(core->Row(1).columns[COL_SERIAL_NUMBER], "00000000000002");
}

TEST_F(ConsoleOnEmulator, StopGivesNotComplete) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD71\npreset = large64\n[port 1]\ncontroller = Vtq2\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu, true);
  core->OnStart();
  core->OnStopRunning();
  RunToEnd(*core);
  EXPECT_EQ(core->Row(0).status, "Not Complete");
  EXPECT_EQ(core->Row(1).status, "Not Complete");
  EXPECT_EQ(core->Row(0).image, IMAGE_ERROR);
  EXPECT_EQ(LogStatus(Log(), 0), "Not Complete");
  EXPECT_EQ(emu.StatusLog(0).back(), (std::pair<uint8_t, uint8_t>{1, 0}));
}

TEST_F(ConsoleOnEmulator, PlugAndUnplugWhileIdleAndAfterStop) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n[port 1]\ncontroller = QD71\npreset = large64\nplugged = 0\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu, true);
  EXPECT_EQ(core->Row(1).status, "");
  ASSERT_TRUE(emu.Plug(1, true));  // two notifications: the path seen twice
  EXPECT_EQ(core->Row(1).status, "Ready");
  ASSERT_TRUE(emu.Plug(1, false));
  EXPECT_EQ(core->Row(1).status, "");
  EXPECT_EQ(g_portList[1]->devicePath[0], '\0');

  // A plug after Stop, before the results are shown, waits for the batch.
  core->OnStart();
  core->OnStopRunning();
  ASSERT_TRUE(emu.Plug(1, true));
  EXPECT_TRUE(core->RescanPending());
  EXPECT_EQ(g_deviceList[1]->chipCode, 0);
  RunToEnd(*core);
  EXPECT_NE(Log().find("Port 0 : Connect\r\nstatus : Not Complete\r\n"), std::string::npos);
  EXPECT_NE(Log().find("Port 1 : no device\r\n"), std::string::npos);
  // The one rescan after the batch stands for both notifications of the
  // plug: the disk is identified and shown without F5.
  EXPECT_FALSE(core->RescanPending());
  EXPECT_EQ(core->Row(1).status, "Ready");
}

TEST_F(ConsoleOnEmulator, EraseAndRestoreShowTheirTotalsHoweverFastTheDisksFinish) {
  // Disks that are done before the first tick still show their bad-block
  // totals, and the operator is asked to remove them.
  for (BatchCommand command : {BatchCommand::Erase, BatchCommand::Restore}) {
    SCOPED_TRACE(command == BatchCommand::Erase ? "Erase" : "Restore");
    test::EmulatorFixture emu(
        "[port 0]\ncontroller = QD01\npreset = large64\nbadBlocks = 12, 513\n"
        "[port 1]\ncontroller = Vtq2\npreset = large64x2\nbadBlocks = 7\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    g_specificEnabled = 1;
    auto core = MakeCore(emu);
    output.messages.clear();
    core->RunBatch(command);
    ASSERT_TRUE(ui.timer);
    for (int port = 0; port < 2; ++port) {
      while (g_deviceList[port]->GetRunState() == RUN_BUSY) std::this_thread::yield();
    }
    RunToEnd(*core);
    for (int port = 0; port < 2; ++port) {
      const DeviceRecord& record = *g_deviceList[port];
      ASSERT_EQ(record.Errors(), 0u) << port;
      EXPECT_EQ(core->Row(port).status, std::to_string(record.totalBadBlocks) + PerChipBadBlockText(record)) << port;
    }
    EXPECT_EQ(core->Row(1).status.find('('), 1u);  // two chips: per-chip totals
    EXPECT_EQ(output.messages, (std::vector<std::string>{"Please Remove All Devices!!!"}));
    core.reset();
  }
}

// A source the FAT copy could not take as it is refuses Start before any
// disk is touched: the disk hears nothing but what a Refresh sends it and
// keeps every sector, and the operator is told every entry at fault. Once
// the source is mended, Start takes it; a link to a file is taken as the
// file.
TEST_F(ConsoleOnEmulator, UnusableSourceRefusesStartBeforeAnyDiskIsErased) {
  struct Fault {
    std::string entry;   // below the source
    std::string reason;  // the line's text after the entry's path and ": "
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& source)> make;
    std::vector<Fault> faults;
    std::function<void(const std::string& source)> mend;
  };
  const std::string gone = folder.File("gone.txt");
  const Case cases[] = {
      {"a link to nothing",
       [&](const std::string& src) { std::filesystem::create_symlink(gone, src + "/dangling.txt"); },
       {{"/dangling.txt", "a symbolic link to " + gone + ", which does not exist"}},
       [](const std::string& src) { std::filesystem::remove(src + "/dangling.txt"); }},
      {"names that differ only in letter case",
       [](const std::string& src) {
         std::ofstream(src + "/readme.txt") << "small";
         std::ofstream(src + "/ReadMe.TXT") << "capitals";
         std::filesystem::create_directories(src + "/sub");
         std::ofstream(src + "/sub/Notes.txt") << "one";
         std::ofstream(src + "/sub/NOTES.txt") << "two";
       },
       {{"/readme.txt", "differs from SRC/ReadMe.TXT only in letter case, a FAT volume cannot hold both"},
        {"/sub/Notes.txt", "differs from SRC/sub/NOTES.txt only in letter case, a FAT volume cannot hold both"}},
       [](const std::string& src) {
         std::filesystem::rename(src + "/readme.txt", src + "/readme2.txt");
         std::filesystem::remove(src + "/sub/Notes.txt");
       }},
      {"names beyond Latin that differ only in letter case",
       [](const std::string& src) {
         // Full-width, Latin Extended-B, Armenian, circled and Greek final-sigma pairs.
         for (const char* name : {"\uFF21.txt", "\uFF41.txt", "\u01C4", "\u01C6", "\u0531", "\u0561", "\u24B6",
                                  "\u24D0", "x\u03A3", "x\u03C2"})
           std::ofstream(src + "/" + name) << name;
       },
       {{"/x\u03C2", "differs from SRC/x\u03A3 only in letter case, a FAT volume cannot hold both"},
        {"/\u01C6", "differs from SRC/\u01C4 only in letter case, a FAT volume cannot hold both"},
        {"/\u0561", "differs from SRC/\u0531 only in letter case, a FAT volume cannot hold both"},
        {"/\u24D0", "differs from SRC/\u24B6 only in letter case, a FAT volume cannot hold both"},
        {"/\uFF41.txt", "differs from SRC/\uFF21.txt only in letter case, a FAT volume cannot hold both"}},
       [](const std::string& src) {
         for (const char* name : {"\uFF41.txt", "\u01C6", "\u0561", "\u24D0", "x\u03C2"})
           std::filesystem::remove(src + "/" + name);
       }},
      {"a file that opens but cannot be read",
       [](const std::string& src) {
         std::filesystem::create_directories(src + "/sub");
         std::filesystem::create_symlink("/proc/self/mem", src + "/sub/memory.bin");
       },
       {{"/sub/memory.bin", "cannot be read: Input/output error"}},
       [](const std::string& src) { std::filesystem::remove(src + "/sub/memory.bin"); }},
      {"several bad entries",
       [&](const std::string& src) {
         std::filesystem::create_directories(src + "/sub");
         std::filesystem::create_symlink(gone, src + "/sub/dangling.txt");
         ASSERT_EQ(::mkfifo((src + "/pipe").c_str(), 0600), 0);
         std::filesystem::create_directory_symlink(".", src + "/sub/self");
       },
       {{"/pipe", "a pipe"},
        {"/sub/dangling.txt", "a symbolic link to " + gone + ", which does not exist"},
        {"/sub/self", "a symbolic link back to ., a folder that holds it (a loop)"}},
       [](const std::string& src) {
         for (const char* entry : {"/pipe", "/sub/dangling.txt", "/sub/self"}) std::filesystem::remove(src + entry);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::EmulatorFixture emu("[port 0]\ncontroller = Vtq2\npreset = small32\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::string source = folder.File(std::string("pub1-") + std::to_string(&c - cases));
    std::ofstream(folder.File("real.txt")) << "real";
    std::filesystem::create_directories(source);
    std::filesystem::create_symlink(folder.File("real.txt"), source + "/link.txt");
    c.make(source);
    g_param426.Pub1Option = '1';
    g_param426.Pub1Blk = 0xFFFF;  // the whole disk
    SetFieldText(g_param426.Pub1Folder, source, '\0');
    auto core = MakeCore(emu);
    const std::vector<uint8_t> before = emu.ReadSectors(0, 0, emu.Info(0).capacity);
    emu.ClearTrace(0);
    core->OnRefresh();
    const std::vector<std::string> refreshCommands = emu.CommandsSent(0);
    emu.ClearTrace(0);
    output.messages.clear();
    core->OnStart();
    EXPECT_FALSE(ui.timer);
    std::string expected = "Device Checking Error, Please Check Device Setting!!!";
    for (Fault fault : c.faults) {
      for (size_t at; (at = fault.reason.find("SRC")) != std::string::npos;) fault.reason.replace(at, 3, source);
      expected += "\n" + source + fault.entry + ": " + fault.reason;
    }
    ASSERT_FALSE(output.messages.empty());
    EXPECT_EQ(output.messages.back(), expected);
    EXPECT_EQ(core->Row(0).status, "Code:0x92 ");
    EXPECT_EQ(emu.CommandsSent(0), refreshCommands);
    EXPECT_TRUE(emu.ReadSectors(0, 0, emu.Info(0).capacity) == before);
    EXPECT_TRUE(emu.StatusLog(0).empty());

    c.mend(source);
    core->OnStart();
    ASSERT_TRUE(ui.timer) << output.messages.back() << core->Row(0).status;
    RunToEnd(*core);
    EXPECT_EQ(core->Row(0).status, "OK");
  }
}

// TEST UNIT READY commands a port's disk has received since its plug.
int ReadyTests(test::EmulatorFixture& emu, int port) {
  int tests = 0;
  for (const DevLnkEmuTraceEntry& entry : emu.Trace(port)) tests += entry.opcode == 0x00;
  return tests;
}

// A disk that never becomes ready reads its code, not "Ready" and 0MB,
// whether it was plugged, rescanned or refreshed.
TEST_F(ConsoleOnEmulator, ANeverReadyDiskShowsItsCodeHoweverItWasIdentified) {
  test::EmulatorFixture emu(
      "[port 0]\ncontroller = QD71\npreset = large64\nfault = notReady\nplugged = 0\n"
      "[port 1]\ncontroller = QD01\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  g_viewSettings.show[COL_CAPACITY] = 1;
  auto core = MakeCore(emu);
  ASSERT_TRUE(emu.Plug(0, true));  // two notifications: the second identifies it
  EXPECT_EQ(ReadyTests(emu, 0), kReadyTries);
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  EXPECT_EQ(core->Row(0).image, IMAGE_ERROR);
  EXPECT_EQ(core->Row(0).color, kErrorColor);
  EXPECT_EQ(core->Row(1).status, "Ready");
  core->OnDeviceChange();
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  core->OnRefresh();
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  EXPECT_EQ(core->Row(1).status, "Ready");
}

// A disk pulled at the last command of its Start, the status command that
// tells it its result, keeps the result its flow gave: the row and "Log.txt"
// show it alike. For a disk of each family that hears status commands, one
// that passes and one whose flow fails.
TEST_F(ConsoleOnEmulator, ADiskPulledAtItsResultStatusKeepsItsResultInRowAndLog) {
  struct Case {
    std::string section;
  };
  const std::vector<Case> cases = {
      {"controller = QD01\npreset = large64\n"},
      {"controller = QD1C\npreset = large64\n"},
      {"controller = QD21\npreset = large64\n"},
      {"controller = QD71\npreset = large64\n"},
      {"controller = QD72\npreset = plane74\n"},
      {"controller = QD21\npreset = large64\nfault = eraseFail block=1\n"},
      {"controller = QD01\npreset = large64\nfault = programFail page=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::string fresh;
    uint64_t commands = 0;
    {
      test::EmulatorFixture emu("[port 0]\n" + c.section);
      ASSERT_TRUE(emu.ok()) << emu.error();
      auto core = MakeCore(emu);
      core->OnStart();
      ASSERT_TRUE(ui.timer);
      RunToEnd(*core);
      fresh = core->Row(0).status;
      commands = emu.Info(0).commandCount;
      ASSERT_EQ(emu.StatusLog(0).back().first, 1);  // the last command told the result
    }
    test::EmulatorFixture emu("[port 0]\n" + c.section + "fault = unplugAfter commands=" + std::to_string(commands - 1) + "\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    auto core = MakeCore(emu);
    emu.onChange = {};  // the row is read before the pull empties it
    core->OnStart();
    ASSERT_TRUE(ui.timer);
    RunToEnd(*core);
    EXPECT_EQ(core->Row(0).status, fresh);
    EXPECT_EQ(LogStatus(Log(), 0), fresh);
  }
}

// A disk whose first INQUIRY fails at its plug takes part in no batch, but
// it is there: its row shows the failure at the plug, at a rescan and while
// the other disks run, instead of looking like an empty port.
TEST_F(ConsoleOnEmulator, ADiskWhoseFirstInquiryFailsShowsItsCodeWhileTheOthersRun) {
  test::EmulatorFixture emu(
      "[port 0]\ncontroller = QD01\npreset = large64\nfault = commandFail opcode=0x12 times=0\n"
      "[port 1]\ncontroller = QD21\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  auto expectCode = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
    EXPECT_EQ(core->Row(0).image, IMAGE_ERROR);
    EXPECT_EQ(core->Row(0).color, kErrorColor);
  };
  expectCode("plugged");
  core->OnDeviceChange();
  expectCode("rescanned");
  core->OnRefresh();
  expectCode("refreshed");
  core->OnStart();
  ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
  expectCode("running");
  RunToEnd(*core);
  expectCode("after the batch");
  EXPECT_EQ(core->Row(1).status, "OK");
  // Pulled, the port is empty again.
  ASSERT_TRUE(emu.Plug(0, false));
  EXPECT_EQ(core->Row(0).status, "");
  EXPECT_EQ(core->Row(0).image, IMAGE_NO_DISK);
}

// A disk whose INQUIRY fails when Start identifies it again is no usable
// disk, but it is there: Start refuses the batch for it, and its row shows
// the failure instead of looking like an empty port.
TEST_F(ConsoleOnEmulator, ADiskWhoseInquiryFailsAtStartShowsItsCode) {
  test::EmulatorFixture emu(
      "[port 0]\ncontroller = QD01\npreset = large64\nfault = commandFail opcode=0x12 nth=2\n"
      "[port 1]\ncontroller = QD21\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  ASSERT_EQ(core->Row(0).status, "Ready");  // the first INQUIRY passed
  core->OnStart();
  EXPECT_FALSE(ui.timer);
  ASSERT_FALSE(output.messages.empty());
  EXPECT_EQ(output.messages.back(),
            "Device Checking Error, Please Check Device Setting!!!\n"
            "[ Port  1 ] did not answer (pulled, or a command failed): Code:0x28 ");
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  EXPECT_EQ(core->Row(0).image, IMAGE_ERROR);
  EXPECT_EQ(core->Row(0).color, kErrorColor);
  EXPECT_EQ(core->Row(1).status, "Ready");
}

// A disk whose INQUIRY failed at the plug is there all the same: a batch
// identifies it again with the others. Still failing, the batch runs
// without it and names it, and "Log.txt" says what its row says; answering
// now, it is taken as any disk.
TEST_F(ConsoleOnEmulator, ADiskWhoseInquiryFailedAtThePlugIsNamedOrTakenByTheBatch) {
  struct Case {
    const char* name;
    const char* fault;
    BatchCommand command;
    const char* port0;  // what port 0's row ends with
  };
  const Case cases[] = {
      {"StartStillFailing", "fault = commandFail opcode=0x12 times=0", BatchCommand::Start, "Code:0x28 "},
      {"ScanBlockStillFailing", "fault = commandFail opcode=0x12 times=0", BatchCommand::ScanBlock, "Code:0x28 "},
      {"StartAnswersNow", "fault = commandFail opcode=0x12 nth=1", BatchCommand::Start, "OK"},
  };
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConsole(4);
    output.messages.clear();
    std::filesystem::remove(folder.File("Log.txt"));
    test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n" + std::string(c.fault) +
                              "\n[port 1]\ncontroller = QD21\npreset = large64\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    auto core = MakeCore(emu);
    ASSERT_EQ(core->Row(0).status, "Code:0x28 ");
    ASSERT_EQ(core->Row(1).status, "Ready");
    core->RunBatch(c.command);
    ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
    const bool leftOut = std::string(c.port0) != "OK";
    EXPECT_EQ(g_startedCount, leftOut ? 1 : 2);
    if (leftOut) {
      ASSERT_FALSE(output.messages.empty()) << "the batch left the disk out without a word";
      EXPECT_EQ(output.messages.back(),
                "The batch runs without the disks that did not answer !!!\n"
                "[ Port  1 ] did not answer (pulled, or a command failed): Code:0x28 ");
    } else {
      EXPECT_TRUE(output.messages.empty()) << output.messages.back();
    }
    RunToEnd(*core);
    EXPECT_EQ(core->Row(0).status, c.port0);
    if (c.command == BatchCommand::Start) {
      EXPECT_EQ(LogStatus(Log(), 0), c.port0) << Log();
      EXPECT_EQ(LogStatus(Log(), 1), "OK");
    }
    ++ran;
  }
  EXPECT_EQ(ran, 3);
}

// With an event loop every port is identified on a thread of its own, the
// real identification against the emulated disks, and a disk that never
// becomes ready holds only its own thread.
TEST_F(ConsoleOnEmulator, EveryPortIsIdentifiedOnAThreadOfItsOwn) {
  ui.eventLoop = true;
  test::EmulatorFixture emu(
      "[port 0]\ncontroller = QD71\npreset = large64\nfault = notReady\n"
      "[port 1]\ncontroller = QD01\npreset = large64\n"
      "[port 2]\ncontroller = Vtq2\npreset = small32\n"
      "[port 3]\ncontroller = QD71\npreset = large64\nfault = notReady count=3\n"
      "[port 5]\ncontroller = QD21\npreset = large64\nplugged = 0\n"
      "[port 7]\ncontroller = QD12\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  ui.Settle(*core);
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  for (int port : {1, 2, 3, 7}) EXPECT_EQ(core->Row(port).status, "Ready") << port;
  ASSERT_TRUE(emu.Plug(5, true));
  ui.Settle(*core);
  EXPECT_EQ(core->Row(5).status, "Ready");
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  core->OnRefresh();
  core->OnEject();  // waits for the end of the refresh
  ui.Settle(*core);
  EXPECT_EQ(emu.Info(0).plugged, 0);  // the disk whose ids Eject used
  EXPECT_EQ(core->Row(0).status, "");
  for (int port : {0, 1, 2, 3, 5, 7}) {
    if (!emu.Info(port).plugged) {
      ASSERT_TRUE(emu.Plug(port, true)) << port;
    }
  }
  ui.Settle(*core);
  EXPECT_EQ(core->Row(0).status, "Code:0x28 ");
  ASSERT_TRUE(emu.Plug(0, false));
  ui.Settle(*core);
  core->OnScanBlock();
  ui.Settle(*core);
  ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
  EXPECT_EQ(g_startedCount, 5);
  RunToEnd(*core);
  for (int port : {1, 2, 3, 5, 7}) EXPECT_EQ(core->Row(port).status, "OK") << port;
}

// The operator's Esc as the first test data of the quick data test is on
// its way to a disk: the library's command entry sets the stop flag when it
// sees the first WRITE(10), so the read-back of that chunk is skipped.
class StopAtFirstWrite {
 public:
  StopAtFirstWrite() {
    original_ = g_devLnk.GetSCSICmd;
    g_devLnk.GetSCSICmd = Send;
  }
  ~StopAtFirstWrite() { g_devLnk.GetSCSICmd = original_; }

 private:
  static int Send(uint8_t port, ScsiCommandBlock* block, int one) {
    if (block->Cdb[0] == 0x2A) g_stopFlag = 1;
    return original_(port, block, one);
  }
  static inline DevLnkGetSCSICmdFn original_ = nullptr;
};

// Sixteen produced disks, Quick Test, Stop at once: a read the stop kept
// from the disk is not judged, so no healthy disk ends failed (it used to
// end red with the hidden code 0x88), and every disk keeps the sectors the
// data test borrowed.
TEST_F(ConsoleOnEmulator, QuickTestStoppedAtOnceFailsNoHealthyDisk) {
  test::EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  core->OnStart();
  ASSERT_TRUE(ui.timer);
  RunToEnd(*core);
  core->OnQuickTest();
  ASSERT_TRUE(ui.timer);
  RunToEnd(*core);
  for (int port = 0; port < 16; ++port) ASSERT_EQ(core->Row(port).status, "OK") << port;  // sixteen produced disks
  std::vector<std::vector<uint8_t>> before;
  for (int port = 0; port < 16; ++port) before.push_back(emu.ReadSectors(port, 0, 2048));

  {
    StopAtFirstWrite stop;
    core->OnQuickTest();
    ASSERT_TRUE(ui.timer);
    for (int i = 0; i < 20000000 && !StopRequested(); ++i) std::this_thread::yield();
    ASSERT_TRUE(StopRequested()) << "no test data was written";
    core->OnStopRunning();
    RunToEnd(*core);
  }
  int notComplete = 0;
  for (int port = 0; port < 16; ++port) {
    const std::string& status = core->Row(port).status;
    EXPECT_EQ(g_deviceList[port]->Errors(), 0u) << port << ": " << status;
    EXPECT_TRUE(status == "Not Complete" || status == "OK") << port << ": " << status;
    EXPECT_EQ(emu.ReadSectors(port, 0, 2048), before[port]) << port;
    notComplete += status == "Not Complete";
  }
  EXPECT_GE(notComplete, 1);
}

// The first port is empty, so F8 asks for the fixed id, which the one disk
// of another id does not have: it stays plugged, its row is cleared, and the
// operator is told that nothing was ejected.
TEST_F(ConsoleOnEmulator, EjectOfAnIdNoDiskHasSaysSo) {
  test::EmulatorFixture emu("[port 1]\ncontroller = QD71\npreset = large64\nvid = 0x1234\npid = 0x5678\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  auto core = MakeCore(emu);
  ASSERT_EQ(core->Row(1).status, "Ready");
  output.messages.clear();
  core->OnEject();
  EXPECT_TRUE(emu.Info(1).plugged);
  EXPECT_EQ(core->Row(1).status, "");
  EXPECT_EQ(output.messages, (std::vector<std::string>{"Nothing Was Ejected: no disk has the id USB\\Vid_0B3E&Pid_0530 "
                                                        "or an id that Morlan.inf names !!!"}));
}

TEST_F(ConsoleOnEmulator, HeadlessBatchRunsToTheEnd) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD71\npreset = large64\n[port 2]\ncontroller = Vtq2\npreset = small32\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [] { return 1; };
  links.freeLibrary = [] {};
  HeadlessRunOptions options;
  options.tickMs = 1;
  options.logFolder = folder.path();
  options.maxDevicesCode = 1;
  HeadlessRunResult result = RunHeadlessBatch(options, std::move(links));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.statuses, (std::vector<std::string>{"OK", "", "OK", ""}));
  EXPECT_TRUE(result.messages.empty());
  EXPECT_NE(Log().find("Port 2 : Connect\r\nstatus : OK\r\n"), std::string::npos);
}

}  // namespace
}  // namespace trevik
