// A Start of sixteen disks of one family with every source its plan takes, each disk
// identified and pre-checked on its port's thread as the window does: every
// source is walked once for the batch, not once per disk, and the sizes the
// copy steps read reach the family's record as the test measures them.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "app/core/console_core.h"
#include "params/device_param_record.h"
#include "tests/console/console_fixture.h"
#include "tests/support/emulator_fixture.h"

namespace trevik {
namespace {

// Counts the opens of the files and folders it watches (a folder's
// listing opens it), as the kernel reports them.
class OpenCounter {
 public:
  OpenCounter() : fd_(inotify_init1(IN_NONBLOCK)) {}
  ~OpenCounter() { close(fd_); }
  bool ok() const { return fd_ >= 0; }
  void Watch(const std::string& path) { files_[inotify_add_watch(fd_, path.c_str(), IN_OPEN)] = path; }
  // The opens of every watched file since the last call.
  std::map<std::string, int> Take() {
    std::map<std::string, int> opens;
    for (const auto& [wd, path] : files_) opens[path] = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // A watched folder also reports the opens of what it holds, by name.
        if ((event->mask & IN_OPEN) && event->len == 0) ++opens[files_[event->wd]];
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int fd_;
  std::map<int, std::string> files_;
};

class BatchSources : public test::ConsoleFixture {
 protected:
  void SetUp() override { ResetConsole(4); }

  // A source folder of two files in a sub-folder and one beside it; its
  // size in bytes.
  uint64_t MakeFolder(const std::string& name) {
    const std::string root = folder.File(name);
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/a.txt") << std::string(1000 + name.size(), 'a');
    std::ofstream(root + "/sub/b.bin") << std::string(3000, 'b');
    std::ofstream(root + "/sub/c.bin") << std::string(77, 'c');
    counter.Watch(root + "/a.txt");
    counter.Watch(root + "/sub");
    return 1000 + name.size() + 3000 + 77;
  }

  OpenCounter counter;
};

TEST_F(BatchSources, SixteenDisksOfOneFamilyShareOneMeasureOfEverySource) {
  ASSERT_TRUE(counter.ok());
  std::string rig;
  for (int port = 0; port < 16; ++port)
    rig += "[port " + std::to_string(port) + "]\ncontroller = QD12\npreset = large64\n";
  test::EmulatorFixture emu(rig);
  ASSERT_TRUE(emu.ok()) << emu.error();

  DeviceParamRecord& p = g_param421;
  // A disk has Public Area II or the Autorun Area: the Autorun Area, whose
  // image and folder are two sources.
  p.Pub1Option = p.SecOption = p.AutorunOption = '1';
  p.Pub2Option = '0';
  p.CDFSOnly = '0';
  p.Pub1Blk = 8;
  p.SecBlk = 8;
  const uint64_t pub1 = MakeFolder("pub1"), sec = MakeFolder("sec"), iso = MakeFolder("iso");
  const std::string image = folder.File("cd.iso");
  std::ofstream(image) << std::string(2048 * 20, 'i');
  counter.Watch(image);
  SetFieldText(p.Pub1Folder, folder.File("pub1"), '\0');
  SetFieldText(p.SecFolder, folder.File("sec"), '\0');
  SetFieldText(p.ISOFolder, folder.File("iso"), '\0');
  SetFieldText(p.ISOFile, image, '\0');

  // The workers wait until the test has counted the first pass's opens.
  std::atomic<bool> release{false};
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [] { return 1; };  // the fixture bound it
  links.freeLibrary = [] {};
  links.bodies.start = [&release](DeviceRecord& record) {
    while (!release && !StopRequested()) std::this_thread::yield();
    record.SetRunState(StopRequested() ? RUN_STOPPED : RUN_DONE);
  };
  ui.eventLoop = true;
  ConsoleCore core(ui, std::move(links));
  core.SetLogFolder(folder.path());
  core.InitialUpdate();
  ui.Settle(core);
  for (int port = 0; port < 16; ++port) ASSERT_EQ(core.Row(port).status, "Ready") << port;
  counter.Take();

  core.OnStart();
  ui.Settle(core);
  ASSERT_TRUE(ui.timer) << (output.messages.empty() ? "" : output.messages.back());
  EXPECT_EQ(g_startedCount, 16);
  const std::map<std::string, int> batchOpens = counter.Take();
  // The record is packed: its sizes are read by value.
  EXPECT_EQ(uint64_t{p.pub1Bytes}, pub1);
  EXPECT_EQ(uint64_t{p.secBytes}, sec);
  EXPECT_EQ(uint64_t{p.isoFolderBytes}, iso);
  EXPECT_EQ(uint64_t{p.isoFileBytes}, 2048u * 20);
  release = true;
  RunToEnd(core);

  // One disk's pre-check on its own, as a batch of one checks it, lists
  // each folder and opens each file as often as the whole batch did.
  DeviceRecord one;
  one.Clear(0);
  const ConsoleLinks single = DefaultConsoleLinks();
  single.identify(one);
  BatchMeasures measures;
  MeasuredSizes sizes;
  ASSERT_EQ(single.preCheck(one, measures, sizes), "");
  ASSERT_EQ(one.Errors() & (DEVERR_PLAN_TOO_LARGE | DEVERR_SOURCE_TOO_LARGE | DEVERR_SOURCE_UNREADABLE), 0u);
  const std::map<std::string, int> oneOpens = counter.Take();
  for (const auto& [path, opens] : oneOpens) {
    EXPECT_GE(opens, 1) << path;
    EXPECT_EQ(batchOpens.at(path), opens) << path << " was read for every disk";
  }
}

}  // namespace
}  // namespace trevik
