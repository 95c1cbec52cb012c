// Every reader of a file the operator or the system puts beside the
// programs, on each thing that may stand in the file's place: none opens a
// device or a pipe, none waits on a pipe, none reads more than its format
// holds, and every refusal names the path and the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/core/driver_installer.h"
#include "app/core/view_settings.h"
#include "devlink/eject/morlan_inf.h"
#include "params/eep/eep_file.h"
#include "params/precheck/start_precheck.h"
#include "params/startup/load_eep_settings.h"
#include "settings/model/sheet_commands.h"
#include "shared/platform/input_file.h"
#include "shared/platform/program_folder.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/open_watch.h"
#include "tests/support/pipe_watchdog.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// What stands in the file's place.
enum class Stand { kPipe, kFolder, kHugeFile, kUnreadable, kLinkLoop, kBrokenLink, kDevice, kLinkToDevice };
constexpr Stand kStands[] = {Stand::kPipe,     Stand::kFolder,     Stand::kHugeFile, Stand::kUnreadable,
                             Stand::kLinkLoop, Stand::kBrokenLink, Stand::kDevice,   Stand::kLinkToDevice};

const char* NameOf(Stand stand) {
  switch (stand) {
    case Stand::kPipe: return "Pipe";
    case Stand::kFolder: return "Folder";
    case Stand::kHugeFile: return "HugeFile";
    case Stand::kUnreadable: return "Unreadable";
    case Stand::kLinkLoop: return "LinkLoop";
    case Stand::kBrokenLink: return "BrokenLink";
    case Stand::kDevice: return "Device";
    case Stand::kLinkToDevice: return "LinkToDevice";
  }
  return "";
}

// The reason a refusal gives (the start of it, for a size that varies).
const char* ReasonOf(Stand stand) {
  switch (stand) {
    case Stand::kPipe: return "a pipe, not a file";
    case Stand::kFolder: return "a folder, not a file";
    case Stand::kHugeFile: return "larger than ";
    case Stand::kUnreadable: return "cannot be read: Input/output error";
    case Stand::kLinkLoop: return "a loop of symbolic links";
    case Stand::kBrokenLink: return "a symbolic link to ";
    case Stand::kDevice:
    case Stand::kLinkToDevice: return "a device, not a file";
  }
  return "";
}

// False when the stand cannot be made here.
bool Put(Stand stand, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  switch (stand) {
    case Stand::kPipe: return test::MakePipe(path);
    case Stand::kFolder: return std::filesystem::create_directory(path);
    case Stand::kHugeFile:  // 1 GB that takes no room
      std::ofstream(path).close();
      std::filesystem::resize_file(path, uint64_t{1} << 30);
      return true;
    case Stand::kUnreadable:  // opens, and every read of it fails, whoever runs the test
      std::filesystem::create_symlink("/proc/self/mem", path);
      return true;
    case Stand::kLinkLoop: std::filesystem::create_symlink(std::filesystem::path(path).filename(), path); return true;
    case Stand::kBrokenLink: std::filesystem::create_symlink("gone", path); return true;
    case Stand::kDevice: return test::MakeDeviceNode(path);
    case Stand::kLinkToDevice: {
      const std::string node = path + ".node";
      if (!test::MakeDeviceNode(node)) return false;
      std::filesystem::create_symlink(node, path);
      return true;
    }
  }
  return false;
}

// One reader: where below the test folder it looks, and what it tells
// (messages and error texts) after reading.
struct Reader {
  const char* name;
  const char* file;
  // The stands it must refuse, in the order of kStands: 'R' refuses and
  // names path and reason; '-' reads what it may (its format is read from
  // the start of the file only, or has no limit; a flash file yet to be made
  // behind a link) and gives no refusal.
  const char* refuses;
  std::function<std::string(const test::TempFolder& folder, const std::string& path)> read;
};

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

const Reader kReaders[] = {
    {"ParameterFile", "qd21.eep", "RR-RRRRR",
     [](const test::TempFolder&, const std::string& path) {
       DeviceParamRecord record{};
       EXPECT_EQ(ReadEepFile(path, record), 0);
       return std::string();
     }},
    {"EepromIni", "eeprom.ini", "RR-RRRRR",
     [](const test::TempFolder& folder, const std::string&) {
       OverrideProgramFolder(folder.path());
       LoadEepSettings({});
       OverrideProgramFolder("");
       return std::string();
     }},
    {"CommandLineFile", "arg.eep", "RR-RRRRR",
     [](const test::TempFolder& folder, const std::string& path) {
       OverrideProgramFolder(folder.path());
       LoadEepSettings({path});
       OverrideProgramFolder("");
       return std::string();
     }},
    {"ViewSettings", "frm.set", "RRRRRRRR",
     [](const test::TempFolder&, const std::string& path) {
       std::string problem;
       EXPECT_EQ(LoadViewSettings(path, &problem), std::nullopt);
       return problem;
     }},
    {"MorlanInf", "Morlan.inf", "RRRRRRRR",
     [](const test::TempFolder& folder, const std::string&) {
       EXPECT_FALSE(ReadMorlanInf(folder.path()).deviceCount);
       return std::string();
     }},
    {"MorlanDriverRecord", "MORLAN/morlan.ini", "RR-RRRRR",
     [](const test::TempFolder& folder, const std::string&) {
       EXPECT_EQ(MorlanInfName(folder.path()), std::nullopt);
       return std::string();
     }},
    {"SheetLoad", "load.eep", "RR-RRRRR",
     [](const test::TempFolder&, const std::string& path) {
       std::string problem;
       EXPECT_NE(settings::CheckEepFile(path, "QD421EEP", &problem), settings::LoadCheck::kAccepted);
       return problem;
     }},
    {"RigFile", "rig.ini", "RRRRRRRR",
     [](const test::TempFolder&, const std::string& path) {
       test::EmulatorFixture emu("[port 0]\ncontroller = QD21\n");
       EXPECT_TRUE(emu.ok()) << emu.error();
       EXPECT_FALSE(emu.LoadRigFile(path));
       return emu.error();
     }},
    // Before Start the image's size is taken and its first byte read; a
    // large image is no fault here.
    {"StartCdImage", "cd.iso", "RR-RRRRR",
     [](const test::TempFolder&, const std::string& path) {
       DeviceRecord disk{};
       disk.chipCode = 0x21;
       disk.blockStride = 32;
       disk.chipCount = 1;
       disk.zonesPerChip = 8;
       disk.logicalBlocksPerZone = 1000;
       disk.usableBlocksPerZone = 1000;
       DeviceParamRecord params{};
       params.Pub1Option = '1';
       params.Pub1Blk = 100;
       params.AutorunOption = '1';
       SetFieldText(params.ISOFile, path, '\0');
       std::string problem;
       PreCheckDevice(disk, params, &problem);
       return problem;
     }},
    {"BackingFlashState", "backing/port00.flash", "RR--R-RR",
     [](const test::TempFolder& folder, const std::string&) {
       testing::internal::CaptureStderr();
       bool plugged = false;
       {
         test::EmulatorFixture emu("[rig]\nbacking = " + folder.File("backing") + "\n[port 0]\ncontroller = QD21\n");
         EXPECT_TRUE(emu.ok()) << emu.error();
         plugged = emu.Info(0).plugged;
       }
       // What can hold no flash state keeps the port empty, as for the image.
       const std::string told = testing::internal::GetCapturedStderr();
       EXPECT_EQ(plugged, told.find("cannot open flash file") == std::string::npos) << told;
       return told;
     }},
    // The disk's sectors, made when missing (behind a link too).
    {"BackingImage", "backing/port00.img", "RR--R-RR",
     [](const test::TempFolder& folder, const std::string&) {
       testing::internal::CaptureStderr();
       {
         test::EmulatorFixture emu("[rig]\nbacking = " + folder.File("backing") + "\n[port 0]\ncontroller = QD21\n");
         EXPECT_TRUE(emu.ok()) << emu.error();
       }
       return testing::internal::GetCapturedStderr();
     }},
};

struct Case {
  const Reader* reader;
  size_t stand;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.reader->name << " on " << NameOf(kStands[c.stand]); }

class InputFileReaders : public ::testing::TestWithParam<Case> {};

TEST_P(InputFileReaders, RefuseWhatIsNoFileWithoutWaitingAndNameIt) {
  const Reader& reader = *GetParam().reader;
  const Stand stand = kStands[GetParam().stand];
  test::TempFolder folder;
  const std::string path = folder.File(reader.file);
  if (!Put(stand, path)) {
    if (stand == Stand::kDevice || stand == Stand::kLinkToDevice)
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    FAIL() << "cannot make " << NameOf(stand) << " at " << path;
  }
  // A device or a pipe is refused on sight, never opened.
  const bool node = stand == Stand::kPipe || stand == Stand::kDevice || stand == Stand::kLinkToDevice;
  std::optional<test::OpenWatch> watch;
  if (node) {
    ASSERT_TRUE(watch.emplace(path).Watching());
  }
  test::CapturedOutput output;
  std::string told;
  EXPECT_TRUE(test::EndsWithoutWaitingOnPipe(path, [&] { told = reader.read(folder, path); }))
      << reader.name << " waited on a pipe";
  if (node) {
    EXPECT_FALSE(watch->Opened()) << reader.name << " opened the " << NameOf(stand);
  }
  told += Joined(output.messages);
  // "PATH: ...REASON" on one line.
  const size_t named = told.find(path + ": ");
  const size_t lineEnd = named == std::string::npos ? named : told.find('\n', named);
  const size_t reason = named == std::string::npos ? named : told.find(ReasonOf(stand), named);
  if (reader.refuses[GetParam().stand] == 'R') {
    EXPECT_TRUE(named != std::string::npos && reason < lineEnd) << told;
  } else {
    EXPECT_FALSE(named != std::string::npos && reason < lineEnd) << told;
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Reader& reader : kReaders)
    for (size_t s = 0; s < std::size(kStands); ++s) cases.push_back({&reader, s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, InputFileReaders, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return std::string(info.param.reader->name) + "_" + NameOf(kStands[info.param.stand]);
                         });

}  // namespace
}  // namespace trevik
