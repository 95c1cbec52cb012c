// Which rig the library takes at its first call: TREVIK_RIG, else the
// built-in one. Each case runs in a fresh process (this test binary again),
// since a process loads its rig once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "devlink/devlnk_api.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

// The child side (disabled: run only by the tests below): binds the
// library and reports what it found.
TEST(EmulatorStartupChild, DISABLED_ReportPorts) {
  ASSERT_TRUE(LoadDevLnkLibrary(TREVIK_EMULATOR_PATH));
  std::printf("ports=%d\n", g_devLnk.Enum());
  FreeDevLnkLibrary();
}

std::string ThisProgram() {
  char path[4096] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, n > 0 ? size_t(n) : 0);
}

// Runs the child (this program, or the copy `self` of it) with TREVIK_RIG
// set to `rig` (unset when empty); its standard output and error.
std::string RunChild(const std::string& rig, const std::string& self = ThisProgram()) {
  std::string env = rig.empty() ? "env -u TREVIK_RIG" : "env TREVIK_RIG='" + rig + "'";
  std::string command = env + " '" + self +
                        "' --gtest_also_run_disabled_tests --gtest_filter=EmulatorStartupChild.DISABLED_ReportPorts 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

TEST(EmulatorStartup, RigFileFromTheEnvironment) {
  TempFolder folder;
  std::string rig = folder.File("bench.ini");
  std::ofstream(rig) << "[port 3]\ncontroller = QD71\npreset = plane74\n[port 9]\ncontroller = Vtq1\n";
  EXPECT_NE(RunChild(rig).find("ports=2"), std::string::npos);
}

TEST(EmulatorStartup, MalformedRigFileLeavesNoRig) {
  TempFolder folder;
  std::string rig = folder.File("bad.ini");
  std::ofstream(rig) << "[port 0]\ncontroller = QD21\nblocksPerZone = many\n";
  std::string output = RunChild(rig);
  EXPECT_NE(output.find("DEVLNK: " + rig + ":3: \"blocksPerZone\" needs a number"), std::string::npos) << output;
  EXPECT_NE(output.find("ports=0"), std::string::npos) << output;
}

// A rig file that describes no port (empty, comments only, a [rig] section
// alone) runs with no disk and says so, naming the file.
TEST(EmulatorStartup, ARigFileWithoutAPortSaysSo) {
  for (const char* text : {"", "# no disk yet\n", "[rig]\nnotifications = 1\n"}) {
    SCOPED_TRACE(text);
    TempFolder folder;
    const std::string rig = folder.File("empty.ini");
    std::ofstream(rig) << text;
    const std::string output = RunChild(rig);
    EXPECT_NE(output.find("DEVLNK: " + rig + ": the rig file holds no port\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ports=0"), std::string::npos) << output;
  }
  // A rig with a port says nothing of the kind.
  TempFolder folder;
  const std::string rig = folder.File("one.ini");
  std::ofstream(rig) << "[port 0]\ncontroller = QD21\n";
  EXPECT_EQ(RunChild(rig).find("holds no port"), std::string::npos);
}

// A "rig.ini" beside the program that is a link to nothing or a loop of
// links is refused with its reason, as the same file named by TREVIK_RIG
// is, never passed over for the built-in rig.
TEST(EmulatorStartup, ARigBesideTheProgramThatIsABrokenLinkIsRefusedLikeTheNamedOne) {
  const struct {
    const char* name;
    const char* target;  // what "rig.ini" links to, in its folder
    const char* reason;
  } cases[] = {{"link to nothing", "gone.ini", "a symbolic link to gone.ini, which does not exist"},
               {"loop of links", "rig.ini", "a loop of symbolic links"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string program = folder.File("emulator_tests");
    std::filesystem::copy_file(ThisProgram(), program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string rig = folder.File("rig.ini");
    std::filesystem::create_symlink(c.target, rig);
    for (const std::string& named : {std::string(), rig}) {
      const std::string output = RunChild(named, program);
      EXPECT_NE(output.find("DEVLNK: " + rig + ": cannot read the rig file: " + c.reason), std::string::npos)
          << output;
      EXPECT_NE(output.find("ports=0"), std::string::npos) << output;
    }
  }
}

// A rig file that an editor began with a byte-order mark is read.
TEST(EmulatorStartup, ARigFileWithAByteOrderMarkIsRead) {
  TempFolder folder;
  std::string rig = folder.File("marked.ini");
  std::ofstream(rig) << "\xEF\xBB\xBF[port 3]\ncontroller = QD71\n";
  const std::string output = RunChild(rig);
  EXPECT_NE(output.find("ports=1"), std::string::npos) << output;
}

TEST(EmulatorStartup, BuiltInRigWithoutAFile) {
  EXPECT_NE(RunChild("").find("ports=16"), std::string::npos);
}

}  // namespace
}  // namespace trevik::test
