// Whole Start batches on the emulated rig with parameters read from a work
// folder as the program reads them at start-up: families whose files were
// not read, files that lack rows, serial numbers across restarts, files that
// cannot be written, and disks the program produced itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/console_core.h"
#include "params/device_param_record.h"
#include "engine/dispatch/dispatcher.h"
#include "params/eep/param_families.h"
#include "shared/platform/atomic_file.h"
#include "params/startup/load_eep_settings.h"
#include "shared/platform/program_folder.h"
#include "tests/console/console_fixture.h"
#include "tests/params/param_test_files.h"
#include "tests/support/emulator_fixture.h"

namespace trevik {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

const std::string kSampleFolder = TREVIK_TEST_SOURCE_DIR "/../res/work";
const char* kSampleFiles[] = {"defq26.eep", "defq21.eep", "defq27.eep", "defqjqm.eep"};

// A QD421, a JQM-UFD and a QD426 disk.
const char* kThreeFamilies =
    "[port 0]\ncontroller = QD01\npreset = large64\n"
    "[port 1]\ncontroller = QD71\npreset = large64\n"
    "[port 2]\ncontroller = Vtq2\npreset = large64\n";

class StartParameters : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ResetConsole(1);
    for (const char* name : kSampleFiles) WriteWholeFile(folder.File(name), ReadWholeFile(kSampleFolder + "/" + name));
    WriteWholeFile(folder.File("eeprom.ini"), ReadWholeFile(kSampleFolder + "/eeprom.ini"));
  }
  void TearDown() override { OverrideProgramFolder(""); }

  // Start-up's reading of the parameters, the work folder standing in for
  // the program's folder.
  void LoadParameters(const std::vector<std::string>& arguments = {}) {
    OverrideProgramFolder(folder.path());
    LoadEepSettings(arguments);
  }

  std::unique_ptr<ConsoleCore> MakeCore() {
    ConsoleLinks links = DefaultConsoleLinks();
    links.bindLibrary = [] { return 1; };  // the fixture bound it
    links.freeLibrary = [] {};
    auto core = std::make_unique<ConsoleCore>(ui, std::move(links));
    core->SetLogFolder(folder.path());
    core->InitialUpdate();
    return core;
  }

  // Runs a whole Start batch; false when it did not start.
  bool RunStart(ConsoleCore& core) {
    core.OnStart();
    if (!ui.timer) return false;
    RunToEnd(core);
    return true;
  }

  bool Has(const std::string& message) const {
    for (const std::string& m : output.messages)
      if (m == message) return true;
    return false;
  }

  static bool HeardStart(const test::EmulatorFixture& emu, int port) {
    for (auto entry : emu.StatusLog(port))
      if (entry.first == 4) return true;
    return false;
  }

  static std::string Serial(int row) { return std::string(g_deviceList[row]->serialNumber, 14); }
};

TEST_F(StartParameters, AFamilyWhoseFileWasNotReadIsNotProduced) {
  struct Case {
    const char* name;
    const char* iniText;     // nullptr: no "eeprom.ini"
    const char* fileText;    // nullptr: the sample QD421 file stays
    const char* pathShown;   // the path the message names; "" = the QD421 file
  };
  const Case cases[] = {
      {"no eeprom.ini", nullptr, nullptr, "no parameter file is named"},
      {"garbage eeprom.ini", "\x01\x02 not an ini file \xff\r\n", nullptr, "no parameter file is named"},
      {"garbage parameter file", "QD426:.\\defq26.eep\r\nQD421:.\\defq21.eep\r\nQD427:.\\defq27.eep\r\nJQMUFD:.\\defqjqm.eep\r\n",
       "\x01garbage without keys\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::EmulatorFixture emu(kThreeFamilies);
    ASSERT_TRUE(emu.ok()) << emu.error();
    std::filesystem::remove(folder.File("eeprom.ini"));
    if (c.iniText) WriteWholeFile(folder.File("eeprom.ini"), c.iniText);
    if (c.fileText) WriteWholeFile(folder.File("defq21.eep"), c.fileText);
    std::vector<std::string> before;
    for (const char* name : kSampleFiles) before.push_back(ReadWholeFile(folder.File(name)));
    const std::vector<uint8_t> page0 = emu.ReadPageData(0, 0);
    LoadParameters();
    ASSERT_TRUE(g_eepDefaults421);
    output.messages.clear();

    auto core = MakeCore();
    EXPECT_FALSE(RunStart(*core));
    // Every row shows its codes; no disk heard the start, none was written.
    EXPECT_EQ(core->Row(0).status, "Parameters Not Read");
    EXPECT_EQ(core->Row(0).image, IMAGE_ERROR);
    for (int port = 0; port < 3; ++port) EXPECT_FALSE(HeardStart(emu, port)) << port;
    EXPECT_EQ(emu.ReadPageData(0, 0), page0);
    EXPECT_EQ(g_startedCount, 0);
    const std::string path = *c.pathShown ? c.pathShown : folder.File("defq21.eep");
    EXPECT_TRUE(Has("Parameters of QD421 were not read (" + path + "): load or save them in Setting before Start !!!"));
    EXPECT_EQ(output.messages.back(), "Device Checking Error, Please Check Device Setting!!!");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadWholeFile(folder.File(kSampleFiles[i])), before[i]) << kSampleFiles[i];
    EXPECT_FALSE(std::filesystem::exists(folder.File("Log.txt")));

    // Once the record holds what the operator chose and a file keeps it
    // (the settings sheet clears the flag then), the family is produced
    // again.
    for (const ParamFamily& family : ParamFamilies()) {
      family.useDefaults = false;
      if (family.path.empty()) family.path = folder.File(std::string(FamilyName(family)) + "-saved.eep");
    }
    EXPECT_TRUE(RunStart(*core));
    EXPECT_EQ(core->Row(0).status, "OK");
    core.reset();
    for (const char* name : kSampleFiles) WriteWholeFile(folder.File(name), ReadWholeFile(kSampleFolder + "/" + name));
    std::filesystem::remove(folder.File("Log.txt"));
  }
}

// Rows missing from a family's file take the values the settings sheet shows
// for a family whose file was not read; the disk gets them and Start writes
// them back.
TEST_F(StartParameters, AFileLackingRowsTakesTheBuiltInDefaultsForThem) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::string text = ReadWholeFile(folder.File("defq21.eep"));
  text.replace(text.find("VID:0B3E"), 8, "VID:1234");
  const std::string whole = text;
  for (const char* row : {"VendorName:", "IdleMode:", "SNInterval:", "SNMask:", "VoltageCtrl:"}) {
    const size_t at = text.find(row);
    text.erase(at, text.find("\r\n", at) + 2 - at);
  }
  WriteWholeFile(folder.File("defq21.eep"), text);
  LoadParameters();
  EXPECT_FALSE(g_eepDefaults421);
  EXPECT_TRUE(Has("EEP file " + folder.File("defq21.eep") +
                  " has no line for VendorName, IdleMode, SNInterval, SNMask, VoltageCtrl: these parameters take the "
                  "built-in defaults of QD421 !!!"));

  auto core = MakeCore();
  ASSERT_TRUE(RunStart(*core));
  EXPECT_EQ(core->Row(0).status, "OK");
  EXPECT_EQ(Serial(0), "00000000000002");
  // The disk reports what the file and the defaults gave.
  core->OnRefresh();
  EXPECT_EQ(g_deviceList[0]->vid, 0x1234);
  EXPECT_EQ(g_deviceList[0]->pid, 0x0531);
  EXPECT_EQ(std::string(g_deviceList[0]->vendorId, 8), "Vtq-531a");
  // The file is written back whole: the sample's rows, which are the
  // defaults, its own VID and the last serial number given out.
  std::string expected = whole;
  expected.replace(expected.find("StartSerial:00000000000001"), 26, "StartSerial:00000000000002");
  EXPECT_EQ(ReadWholeFile(folder.File("defq21.eep")), expected);
}

// A file lacking the Public Area I size while its folder is set: the
// message says that the built-in 0 MB leaves no room for the folder's files,
// and Start refuses the disk for it without touching it.
TEST_F(StartParameters, AFileLackingPub1BlkSaysThatItsFolderCannotBeCopied) {
  test::EmulatorFixture emu("[port 0]\ncontroller = Vtq2\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::string source = folder.File("pub1");
  std::filesystem::create_directories(source);
  WriteWholeFile(source + "/A.TXT", "some data");
  std::string text = ReadWholeFile(folder.File("defq26.eep"));
  const size_t row = text.find("Pub1Blk:");
  text.erase(row, text.find("\r\n", row) + 2 - row);
  text.replace(text.find("Pub1Folder:"), 11, "Pub1Folder:" + source);
  WriteWholeFile(folder.File("defq26.eep"), text);
  LoadParameters();
  EXPECT_TRUE(Has("EEP file " + folder.File("defq26.eep") +
                  " has no line for Pub1Blk: these parameters take the built-in defaults of QD426 !!! Pub1Blk = 0 MB "
                  "leaves Public Area I no room for files: Start refuses every disk (Code:0xa4) while " +
                  source + " (Pub1Folder) holds any."));

  auto core = MakeCore();
  const std::vector<uint8_t> before = emu.ReadSectors(0, 0, 4096);
  RunStart(*core);
  EXPECT_EQ(core->Row(0).status, "Code:0xa4 ");
  EXPECT_TRUE(emu.ReadSectors(0, 0, 4096) == before);
}

TEST_F(StartParameters, EveryStartedFamilyKeepsItsLastSerialAcrossRestarts) {
  test::EmulatorFixture emu(kThreeFamilies);
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<std::string> serials;
  for (int run = 0; run < 2; ++run) {
    LoadParameters();  // as after a restart of the program
    auto core = MakeCore();
    ASSERT_TRUE(RunStart(*core));
    for (int port = 0; port < 3; ++port) {
      EXPECT_EQ(core->Row(port).status, "OK") << port;
      serials.push_back(Serial(port));
    }
  }
  EXPECT_EQ(serials, (std::vector<std::string>{"00000000000002", "00000000000002", "00000000000002",
                                                "00000000000003", "00000000000003", "00000000000003"}));
  for (const char* name : {"defq21.eep", "defqjqm.eep", "defq26.eep"})
    EXPECT_NE(ReadWholeFile(folder.File(name)).find("\r\nStartSerial:00000000000003\r\n"), std::string::npos) << name;
  EXPECT_EQ(ReadWholeFile(folder.File("defq27.eep")), ReadWholeFile(kSampleFolder + "/defq27.eep"));

  // Started for the QD421 file, the program writes no other family's file,
  // so it refuses to number disks of the others: their numbers would come
  // again at every Start.
  LoadParameters({folder.File("defq21.eep")});
  output.messages.clear();
  std::vector<std::string> files;
  for (const char* name : kSampleFiles) files.push_back(ReadWholeFile(folder.File(name)));
  std::vector<size_t> statusSent;
  for (int port = 0; port < 3; ++port) statusSent.push_back(emu.StatusLog(port).size());
  auto core = MakeCore();
  EXPECT_FALSE(RunStart(*core));
  EXPECT_EQ(output.messages,
            (std::vector<std::string>{"Start refused, no disk was started: Trevik was started with the parameter "
                                      "file of QD421, so the file of QD426, JQMUFD is left alone and could not keep "
                                      "the serial numbers of its disks; they would be given again at the next "
                                      "Start !!!"}));
  for (int port = 0; port < 3; ++port) {
    const auto log = emu.StatusLog(port);
    for (size_t i = statusSent[port]; i < log.size(); ++i) EXPECT_NE(log[i].first, 4) << "started: port " << port;
  }
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadWholeFile(folder.File(kSampleFiles[i])), files[i]);
}

TEST_F(StartParameters, StartedForOneFamilysFileOnlyThatFileKeepsItsSerials) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  LoadParameters({folder.File("defq21.eep")});
  auto core = MakeCore();
  ASSERT_TRUE(RunStart(*core));
  EXPECT_EQ(core->Row(0).status, "OK");
  EXPECT_NE(ReadWholeFile(folder.File("defq21.eep")).find("\r\nStartSerial:00000000000002\r\n"), std::string::npos);
  for (const char* name : {"defq26.eep", "defq27.eep", "defqjqm.eep"})
    EXPECT_EQ(ReadWholeFile(folder.File(name)), ReadWholeFile(kSampleFolder + "/" + name)) << name;
}

TEST_F(StartParameters, AUsedUpSerialRangeRefusesStart) {
  test::EmulatorFixture emu(kThreeFamilies);
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::string text = ReadWholeFile(folder.File("defqjqm.eep"));
  text.replace(text.find("StartSerial:00000000000001"), 26, "StartSerial:FFFFFFFFFFFFFF");
  WriteWholeFile(folder.File("defqjqm.eep"), text);
  LoadParameters();
  output.messages.clear();
  auto core = MakeCore();
  EXPECT_FALSE(RunStart(*core));
  EXPECT_EQ(output.messages, (std::vector<std::string>{
                                 "Serial numbers of JQMUFD are used up: StartSerial FFFFFFFFFFFFFF leaves no "
                                 "14-digit number for disk 1 of this batch !!!"}));
  for (int port = 0; port < 3; ++port) EXPECT_FALSE(HeardStart(emu, port)) << port;
  EXPECT_EQ(ReadWholeFile(folder.File("defqjqm.eep")), text);
  EXPECT_EQ(ReadWholeFile(folder.File("defq21.eep")), ReadWholeFile(kSampleFolder + "/defq21.eep"));
  EXPECT_EQ(g_busy, 0);
  EXPECT_FALSE(RefusedAsRunning());
}

// A parameter file Start cannot write refuses Start before any disk starts:
// the disks hear nothing but what a Refresh sends them, keep every sector,
// and every file stays as it was, so the next Start gives new numbers.
TEST_F(StartParameters, AFileThatCannotKeepTheSerialsRefusesStartBeforeAnyDiskStarts) {
  enum class Fault { kFolderGone, kReadOnlyFolder, kFull };
  struct Case {
    const char* name;
    Fault fault;
    const char* reason;
  };
  const Case cases[] = {
      {"folder gone", Fault::kFolderGone, "No such file or directory"},
      {"read-only folder", Fault::kReadOnlyFolder, "Permission denied"},
      {"full file system", Fault::kFull, "No space left on device"},
  };
  const std::string sub = folder.File("params");
  std::string ini;
  const char* keys[] = {"QD426:", "QD421:", "QD427:", "JQMUFD:"};
  const char* names[] = {"defq26.eep", "defq21.eep", "defq27.eep", "defqjqm.eep"};
  for (int i = 0; i < 4; ++i) ini += std::string(keys[i]) + sub + "/" + names[i] + "\r\n";
  WriteWholeFile(folder.File("eeprom.ini"), ini);
  auto restoreFiles = [&] {
    std::filesystem::create_directories(sub);
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
    for (const char* name : kSampleFiles) WriteWholeFile(sub + "/" + name, ReadWholeFile(kSampleFolder + "/" + name));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Permission bits do not stop the superuser.
    if (c.fault == Fault::kReadOnlyFolder && geteuid() == 0) continue;
    restoreFiles();
    test::EmulatorFixture emu(kThreeFamilies);
    ASSERT_TRUE(emu.ok()) << emu.error();
    LoadParameters();
    auto core = MakeCore();
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<std::vector<std::string>> refreshCommands;
    for (int port = 0; port < 3; ++port) {
      sectors.push_back(emu.ReadSectors(port, 0, emu.Info(port).capacity));
      emu.ClearTrace(port);
    }
    core->OnRefresh();
    for (int port = 0; port < 3; ++port) {
      refreshCommands.push_back(emu.CommandsSent(port));
      emu.ClearTrace(port);
    }

    switch (c.fault) {
      case Fault::kFolderGone: std::filesystem::remove_all(sub); break;
      case Fault::kReadOnlyFolder: std::filesystem::permissions(sub, std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_exec);
        break;
      case Fault::kFull:
        SetWriteCallForTesting([](int, const void*, size_t) -> long {
          errno = ENOSPC;
          return -1;
        });
        break;
    }
    output.messages.clear();
    const bool started = RunStart(*core);
    SetWriteCallForTesting({});

    EXPECT_FALSE(started);
    EXPECT_EQ(output.messages, (std::vector<std::string>{
                                   "Start refused, no disk was started: the parameter file of QD426 cannot be written (" +
                                   sub + "/defq26.eep: " + c.reason +
                                   "). Start keeps the last serial number it gives out in that file before any disk "
                                   "starts, so that no number is given twice !!!"}));
    for (int port = 0; port < 3; ++port) {
      EXPECT_EQ(emu.CommandsSent(port), refreshCommands[port]) << port;
      EXPECT_FALSE(HeardStart(emu, port)) << port;
      EXPECT_TRUE(emu.ReadSectors(port, 0, emu.Info(port).capacity) == sectors[port]) << port;
    }
    for (const char* name : kSampleFiles) {
      if (c.fault == Fault::kFolderGone) EXPECT_FALSE(std::filesystem::exists(sub + "/" + name)) << name;
      else EXPECT_EQ(ReadWholeFile(sub + "/" + name), ReadWholeFile(kSampleFolder + "/" + name)) << name;
    }
    EXPECT_EQ(g_startedCount, 0);
    EXPECT_EQ(g_busy, 0);
    EXPECT_FALSE(RefusedAsRunning());
    for (const ParamFamily& family : ParamFamilies())
      EXPECT_EQ(FieldText(family.record.StartSerial), "00000000000001") << FamilyName(family);

    // Once the files can be written, the first numbers are given out, once.
    restoreFiles();
    ASSERT_TRUE(RunStart(*core));
    for (int port = 0; port < 3; ++port) EXPECT_EQ(Serial(port), "00000000000002") << port;
    EXPECT_NE(ReadWholeFile(sub + "/defq21.eep").find("\r\nStartSerial:00000000000002\r\n"), std::string::npos);
  }
}

// A Start refused because one family's file cannot be written changes no
// family's file, those written before it in the batch's order included:
// no number is given twice, and none is skipped. Every started family
// fails in turn, in every way a file can fail: before anything is written
// (its folder gone, its file system full, a folder in its place) and as it
// takes its place, after the ones before it took theirs.
TEST_F(StartParameters, ARefusedStartLeavesEveryFamilysFileAsItWas) {
  enum class Fault { kFolderGone, kFull, kFolderInItsPlace, kTakenMidway };
  const struct {
    const char* name;
    Fault fault;
    const char* reason;
  } faults[] = {
      {"folder gone", Fault::kFolderGone, "No such file or directory"},
      {"full file system", Fault::kFull, "No space left on device"},
      {"folder in its place", Fault::kFolderInItsPlace, "a folder, not a file"},
      {"taken midway", Fault::kTakenMidway, "File exists"},
  };
  // The started families in the order Start writes their files, each file
  // in a folder of its own.
  const struct {
    const char* family;
    const char* folder;
    const char* name;
  } families[] = {{"QD426", "f26", "defq26.eep"}, {"QD421", "f21", "defq21.eep"}, {"JQMUFD", "fjqm", "defqjqm.eep"}};
  std::string ini = "QD427:" + folder.File("defq27.eep") + "\r\n";
  for (const auto& f : families) ini += std::string(f.family) + ":" + folder.File(f.folder) + "/" + f.name + "\r\n";
  WriteWholeFile(folder.File("eeprom.ini"), ini);
  auto fileOf = [&](size_t i) { return folder.File(families[i].folder) + "/" + families[i].name; };
  int runs = 0;
  for (const auto& fault : faults) {
    for (size_t failing = 0; failing < std::size(families); ++failing) {
      SCOPED_TRACE(std::string(fault.name) + ", " + families[failing].family);
      for (size_t i = 0; i < std::size(families); ++i) {
        std::filesystem::remove_all(folder.File(families[i].folder));
        std::filesystem::create_directories(folder.File(families[i].folder));
        WriteWholeFile(fileOf(i), ReadWholeFile(kSampleFolder + "/" + families[i].name));
      }
      test::EmulatorFixture emu(kThreeFamilies);
      ASSERT_TRUE(emu.ok()) << emu.error();
      LoadParameters();
      auto core = MakeCore();
      const std::string failingFile = fileOf(failing);
      const std::string failingFolder = folder.File(families[failing].folder);
      int putInPlace = 0;
      switch (fault.fault) {
        case Fault::kFolderGone: std::filesystem::remove_all(failingFolder); break;
        case Fault::kFull:
          SetWriteCallForTesting([&](int fd, const void* data, size_t size) -> long {
            std::error_code ec;
            const auto written = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
            if (written.parent_path() == failingFolder) {
              errno = ENOSPC;
              return -1;
            }
            return ::write(fd, data, size);
          });
          break;
        case Fault::kFolderInItsPlace:
          std::filesystem::remove(failingFile);
          std::filesystem::create_directory(failingFile);
          break;
        case Fault::kTakenMidway:
          // Every file is written; as the failing one is to take its place,
          // a folder takes it first.
          SetBeforeRenameHookForTesting([&] {
            if (putInPlace++ != static_cast<int>(failing)) return;
            std::filesystem::remove(failingFile);
            std::filesystem::create_directory(failingFile);
          });
          break;
      }
      std::vector<std::string> before;
      for (size_t i = 0; i < std::size(families); ++i)
        before.push_back(i == failing ? "" : ReadWholeFile(fileOf(i)));
      output.messages.clear();
      const bool started = RunStart(*core);
      SetWriteCallForTesting({});
      SetBeforeRenameHookForTesting({});
      ++runs;

      EXPECT_FALSE(started);
      EXPECT_EQ(output.messages,
                (std::vector<std::string>{"Start refused, no disk was started: the parameter file of " +
                                          std::string(families[failing].family) + " cannot be written (" +
                                          failingFile + ": " + fault.reason +
                                          "). Start keeps the last serial number it gives out in that file before "
                                          "any disk starts, so that no number is given twice !!!"}));
      for (size_t i = 0; i < std::size(families); ++i) {
        if (i == failing) continue;
        EXPECT_EQ(ReadWholeFile(fileOf(i)), before[i]) << families[i].family;
      }
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();  // no temporary left
      for (const ParamFamily& family : ParamFamilies())
        EXPECT_EQ(FieldText(family.record.StartSerial), "00000000000001") << FamilyName(family);
      for (int port = 0; port < 3; ++port) EXPECT_FALSE(HeardStart(emu, port)) << port;
    }
  }
  EXPECT_EQ(runs, static_cast<int>(std::size(faults) * std::size(families)));
}

// Each started family's file holds the last serial number of the batch
// before the first worker runs; nothing else in the file changes.
TEST_F(StartParameters, EachStartedFamilysFileKeepsTheSerialsBeforeAnyWorkerRuns) {
  test::EmulatorFixture emu(kThreeFamilies + std::string("[port 3]\ncontroller = QD01\npreset = large64\n"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::string text = ReadWholeFile(folder.File("defq21.eep"));
  text.replace(text.find("SNInterval:1"), 12, "SNInterval:5");
  WriteWholeFile(folder.File("defq21.eep"), text);
  LoadParameters();
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [] { return 1; };
  links.freeLibrary = [] {};
  std::mutex seenMutex;
  std::vector<std::string> seen;  // every family file, as each worker found it
  links.bodies.start = [&](DeviceRecord& record) {
    {
      std::lock_guard lock(seenMutex);
      for (const char* name : {"defq21.eep", "defqjqm.eep", "defq26.eep"})
        seen.push_back(ReadWholeFile(folder.File(name)));
    }
    RunStartFlow(record);
  };
  auto core = std::make_unique<ConsoleCore>(ui, std::move(links));
  core->SetLogFolder(folder.path());
  core->InitialUpdate();
  ASSERT_TRUE(RunStart(*core));
  for (int port = 0; port < 4; ++port) EXPECT_EQ(core->Row(port).status, "OK") << port;
  EXPECT_EQ(Serial(0), "00000000000006");
  EXPECT_EQ(Serial(3), "0000000000000B");

  auto advanced = [](std::string file, const char* serial) {
    file.replace(file.find("StartSerial:00000000000001"), 26, std::string("StartSerial:") + serial);
    return file;
  };
  const std::vector<std::string> expected = {advanced(text, "0000000000000B"),
                                             advanced(ReadWholeFile(kSampleFolder + "/defqjqm.eep"), "00000000000002"),
                                             advanced(ReadWholeFile(kSampleFolder + "/defq26.eep"), "00000000000002")};
  ASSERT_EQ(seen.size(), 4 * expected.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i % expected.size()]) << i;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(ReadWholeFile(folder.File(i == 0 ? "defq21.eep" : i == 1 ? "defqjqm.eep" : "defq26.eep")), expected[i]);
  EXPECT_EQ(ReadWholeFile(folder.File("defq27.eep")), ReadWholeFile(kSampleFolder + "/defq27.eep"));
}

TEST_F(StartParameters, AQD00DiskTheProgramProducedIsProducedAgain) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD00\npreset = special0e\nfactoryPattern = 1\nbadBlocks = 77\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  // A sized Public Area I makes the pre-check count the disk's usable blocks.
  std::string text = ReadWholeFile(folder.File("defq21.eep"));
  text.replace(text.find("Pub1Blk:65535"), 13, "Pub1Blk:16");
  WriteWholeFile(folder.File("defq21.eep"), text);
  LoadParameters();
  auto core = MakeCore();
  ASSERT_EQ(g_deviceList[0]->chipCode, 0x10);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(RunStart(*core)) << (output.messages.empty() ? "" : output.messages.back());
    EXPECT_EQ(core->Row(0).status, "OK");
  }
}

}  // namespace
}  // namespace trevik
