// Whole Start batches on the emulated rig with parameters read from a work
// folder as the program reads them at start-up: families whose files were
// not read, files that lack rows, serial numbers across restarts, files that
// cannot be written, and disks the program produced itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/console_core.h"
#include "params/device_param_record.h"
#include "params/eep/param_families.h"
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

    // Once the record holds what the operator chose (the settings sheet
    // clears the flag then), the family is produced again.
    for (const ParamFamily& family : ParamFamilies()) family.useDefaults = false;
    EXPECT_TRUE(RunStart(*core));
    EXPECT_EQ(core->Row(0).status, "OK");
    core.reset();
    for (const char* name : kSampleFiles) WriteWholeFile(folder.File(name), ReadWholeFile(kSampleFolder + "/" + name));
    std::filesystem::remove(folder.File("Log.txt"));
  }
}

TEST_F(StartParameters, AFileLackingRowsGivesTheRowsItHasAndNamesTheOthers) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::string text = ReadWholeFile(folder.File("defq21.eep"));
  text.replace(text.find("VID:0B3E"), 8, "VID:1234");
  for (const char* row : {"VendorName:", "SNMask:"}) {
    const size_t at = text.find(row);
    text.erase(at, text.find("\r\n", at) + 2 - at);
  }
  WriteWholeFile(folder.File("defq21.eep"), text);
  LoadParameters();
  EXPECT_FALSE(g_eepDefaults421);
  EXPECT_TRUE(Has("EEP file " + folder.File("defq21.eep") +
                  " has no line for VendorName, SNMask: these parameters keep their values !!!"));

  auto core = MakeCore();
  ASSERT_TRUE(RunStart(*core));
  EXPECT_EQ(core->Row(0).status, "OK");
  // The disk reports what the file gave.
  core->OnRefresh();
  EXPECT_EQ(g_deviceList[0]->vid, 0x1234);
  EXPECT_EQ(g_deviceList[0]->pid, 0x0531);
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

  // Started for the QD421 file, the program writes no other family's file.
  LoadParameters({folder.File("defq21.eep")});
  auto core = MakeCore();
  ASSERT_TRUE(RunStart(*core));
  EXPECT_NE(ReadWholeFile(folder.File("defq21.eep")).find("\r\nStartSerial:00000000000004\r\n"), std::string::npos);
  EXPECT_NE(ReadWholeFile(folder.File("defqjqm.eep")).find("\r\nStartSerial:00000000000003\r\n"), std::string::npos);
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

TEST_F(StartParameters, FilesThatCannotBeWrittenAreNamedWithTheReason) {
  test::EmulatorFixture emu("[port 0]\ncontroller = QD01\npreset = large64\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::string sub = folder.File("sub");
  std::filesystem::create_directory(sub);
  WriteWholeFile(sub + "/q21.eep", ReadWholeFile(folder.File("defq21.eep")));
  WriteWholeFile(folder.File("eeprom.ini"), "QD421:" + sub + "/q21.eep\r\n");
  LoadParameters();
  ASSERT_FALSE(g_eepDefaults421);
  std::filesystem::remove_all(sub);  // the folder went away while the program ran
  output.messages.clear();
  auto core = MakeCore();
  core->SetLogFolder(folder.File("no-such-folder"));
  ASSERT_TRUE(RunStart(*core));
  EXPECT_EQ(core->Row(0).status, "OK");
  EXPECT_EQ(output.messages, (std::vector<std::string>{
                                 "Invalid_Handle_Value !!! (" + sub + "/q21.eep: No such file or directory)",
                                 "Log.txt was not written: " + folder.File("no-such-folder") +
                                     "/Log.txt: No such file or directory !!!"}));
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
