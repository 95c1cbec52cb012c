// The largest disk each family's info block can describe: four chips of
// eight zones (the zone tables' 4 rows of 8) of 1024 blocks with 4 KB
// pages. A whole Start gives every family a volume that fsck.fat accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

const std::vector<std::string> kControllers = {"Vtq2", "QD00", "QD01", "QD02", "QD12", "QD21", "QD70"};

TEST(LargestGeometry, EveryFamilyGetsACheckedVolume) {
  ProductionRun run;
  TempFolder backing;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  std::vector<RigPort> ports;
  for (const std::string& controller : kControllers)
    ports.push_back({controller, "large4k", "chipCount = 4\nzonesPerChip = 8\n"});
  const std::vector<std::string> results = run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText(ports));
  ASSERT_GE(results.size(), kControllers.size()) << (results.empty() ? "" : results[0]);
  ASSERT_TRUE(emu.Flush());
  for (size_t port = 0; port < kControllers.size(); ++port) {
    SCOPED_TRACE(kControllers[port]);
    EXPECT_EQ(results[port], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, int(port));
    const DevLnkEmuDiskInfo info = emu.Info(int(port));
    EXPECT_GE(info.capacity, 16000000u);  // about 8 GB
    const PartitionInfo table = ReadPartitionTable(emu.ImagePath(int(port)));
    ASSERT_EQ(table.count, 1) << table.verified.output;
    EXPECT_EQ(table.verified.exitCode, 0) << table.verified.output;
    EXPECT_LE(table.start + table.size, info.capacity);
    const std::string volume = backing.File("volume" + std::to_string(port));
    ExportSectors(emu.ImagePath(int(port)), table.start, table.size, volume);
    EXPECT_EQ(FsckProblems(volume), "");
  }
  // The disks leave the backing folder before the folder goes.
  emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
}

}  // namespace
}  // namespace trevik::test
