// Which rig the library takes at its first call: TREVIK_RIG, else the
// built-in one. Each case runs in a fresh process (this test binary again),
// since a process loads its rig once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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

// Runs the child with TREVIK_RIG set to `rig` (unset when empty); its
// standard output and error.
std::string RunChild(const std::string& rig) {
  std::string self;
  {
    char path[4096] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    self.assign(path, n > 0 ? size_t(n) : 0);
  }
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

TEST(EmulatorStartup, BuiltInRigWithoutAFile) {
  EXPECT_NE(RunChild("").find("ports=16"), std::string::npos);
}

}  // namespace
}  // namespace trevik::test
