// When the driver installer runs at start-up and with "-u" at shutdown,
// over a fake Windows folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/core/driver_installer.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

// Parent folders are created first so nested paths can be written. Binary mode keeps "\r\n"
// exactly as given.
void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each case states the expected result of both functions for each of the two numbers passed as
// their second argument.
struct WindowsCase {
  const char* name;
  bool usbstor;
  const char* record;      // MORLAN/morlan.ini, null: none
  const char* installed;   // a file below Inf/, null: none
  bool startOn2195, startOn2600, uninstallOn2195, uninstallOn2600;
};

std::string Name(const WindowsCase& c) { return c.name; }
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const WindowsCase& c, std::ostream* out) { *out << Name(c); }

class InstallerDecision : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(InstallerDecision, FollowsTheDriverFiles) {
  const WindowsCase& c = GetParam();
  test::TempFolder windows;
  // The files are written with a different letter case from the one the functions look for, so
  // every case also tests case-insensitive lookup.
  if (c.usbstor) Write(windows.File("INF/UsbStor.inf"), "");
  if (c.record) Write(windows.File("morlan/MORLAN.INI"), c.record);
  if (c.installed) Write(windows.File(std::string("INF/") + c.installed), "");
  EXPECT_EQ(InstallerRunsAtStart(windows.path(), 2195), c.startOn2195);
  EXPECT_EQ(InstallerRunsAtStart(windows.path(), 2600), c.startOn2600);
  EXPECT_EQ(UninstallerRunsAtShutdown(windows.path(), 2195), c.uninstallOn2195);
  EXPECT_EQ(UninstallerRunsAtShutdown(windows.path(), 2600), c.uninstallOn2600);
}

// A record naming a present .inf file, or only its .pnf twin, makes the installer run at start
// only for 2600 and the uninstaller only for 2195. A missing named file, a line without "\r\n" or
// a name beyond 64 bytes counts as no driver. The last argument names each instantiation after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstallerDecision,
    ::testing::Values(
        WindowsCase{"NoStorageDriver", false, nullptr, nullptr, false, false, true, true},
        WindowsCase{"StorageDriverOnly", true, nullptr, nullptr, true, true, false, false},
        WindowsCase{"DriverInstalled", true, "[x]\r\nINF\\oem7.inf\r\n", "OEM7.INF", false, true, true, false},
        WindowsCase{"OnlyTheCompiledTwin", true, "INF\\oem7.inf\r\n", "oem7.pnf", false, true, true, false},
        WindowsCase{"NamedFileMissing", true, "INF\\oem7.inf\r\n", "oem8.inf", true, true, false, false},
        WindowsCase{"NoCarriageReturn", true, "INF\\oem7.inf", "oem7.inf", true, true, false, false},
        WindowsCase{"NameBeyond64Bytes", true, "..............................................................INF\\oem7.inf\r\n",
                    "oem7.inf", true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerDecision, AnEmptyWindowsFolderHoldsNoStorageDriver) {
  EXPECT_FALSE(InstallerRunsAtStart("", 2600));
  EXPECT_TRUE(UninstallerRunsAtShutdown("", 2600));
  EXPECT_EQ(MorlanInfName(""), std::nullopt);
}

// Only a file counts as the system's storage driver: a folder or a pipe of
// that name does not.
TEST(InstallerDecision, AStorageDriverThatIsNoFileCountsAsMissing) {
  // A named pipe (made with mkfifo) and a folder are both tried under the storage driver's name.
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    test::TempFolder windows;
    std::filesystem::create_directories(windows.File("inf"));
    if (pipe)
      ASSERT_EQ(::mkfifo(windows.File("inf/usbstor.inf").c_str(), 0600), 0);
    else
      std::filesystem::create_directory(windows.File("inf/usbstor.inf"));
    EXPECT_FALSE(InstallerRunsAtStart(windows.path(), 2600));
    EXPECT_TRUE(UninstallerRunsAtShutdown(windows.path(), 2600));
  }
}

TEST(InstallerDecision, TheRecordNamesTheInformationFile) {
  test::TempFolder windows;
  Write(windows.File("MORLAN/morlan.ini"), "Driver=INF\\usbmorlan.inf\r\nmore");
  EXPECT_EQ(MorlanInfName(windows.path()), "usbmorlan.inf");
  // Backslash separators and a different letter case still find the file.
  EXPECT_TRUE(FileExistsIgnoringCase(windows.path(), "morlan\\Morlan.ini"));
  EXPECT_FALSE(FileExistsIgnoringCase(windows.path(), "morlan/other.ini"));
}

}  // namespace
}  // namespace trevik
