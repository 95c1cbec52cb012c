// Every change to an emulated disk's sector image is kept, or the disk
// fails: Start, Erase, Restore and Quick Test, each meeting an image made
// immutable, a full file system, or a folder or a pipe put in the image's
// place just before its first, a middle or its last change to the image.
// Every such run ends with the failed command in the row (and for Start in
// "Log.txt"), never "OK"; the same disk that meets nothing passes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/console_core.h"
#include "app/core/record_texts.h"
#include "devlink/devlnk_api.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "tests/console/console_fixture.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/immutable_file.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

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

std::string LogStatus(const std::string& log) {
  size_t at = log.find("Port 0 : Connect\r\nstatus : ");
  if (at == std::string::npos) return "(missing)";
  at = log.find("status : ", at) + 9;
  return log.substr(at, log.find("\r\n", at) - at);
}

class ImageNotKept : public test::ConsoleFixture, public testing::WithParamInterface<ImageRow> {
 protected:
  void SetUp() override { ResetConsole(4); }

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
    ConsoleLinks links = DefaultConsoleLinks();
    links.bindLibrary = [] { return 1; };  // the fixture bound it
    links.freeLibrary = [] {};
    auto core = std::make_unique<ConsoleCore>(ui, std::move(links));
    core->SetLogFolder(folder.path());
    core->InitialUpdate();
    emu.onChange = [c = core.get()] { c->OnDeviceChange(); };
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

  // Releases the disk before its folder goes, and the core.
  static void Finish(test::EmulatorFixture& emu, std::unique_ptr<ConsoleCore>& core) {
    core.reset();
    emu.onChange = nullptr;
    emu.LoadRig("[port 0]\ncontroller = QD21\nplugged = 0\n");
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
      EXPECT_EQ(LogStatus(Log()), status);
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

}  // namespace
}  // namespace trevik
