// QD426 disks with Public Area II behind Public Area I, through a whole
// Start, at the Public Area I sizes whose volume fills its FAT size formula
// exactly: each disk ends "OK" and both volumes read back clean with sfdisk
// and fsck.fat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint32_t kSectorsPerMb = 2048;
constexpr uint32_t kFixedStart = 63;

struct SizeCase {
  char diskType;  // '0' removable, '1' fixed
  uint16_t pub1Mb;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// The sector count a FAT boot sector gives its volume.
uint32_t VolumeSectors(const std::vector<uint8_t>& boot) {
  const uint32_t small = Le(boot, 19, 2);
  return small != 0 ? small : Le(boot, 32, 4);
}

TEST(PublicAreaSizes, VolumesAtTheFatSizeBoundaryFormat) {
  const SizeCase cases[] = {{'0', 28}, {'1', 20}, {'1', 49}, {'0', 27}, {'1', 48}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.diskType == '1' ? "Fixed " : "Removable ") + std::to_string(c.pub1Mb) + " MB");
    TempFolder backing, work;
    ProductionRun run;
    DeviceParamRecord& p = g_param426;
    p.DiskType = c.diskType;
    p.Pub1Option = p.Pub2Option = '1';
    p.SecOption = '0';
    p.Pub1Blk = c.pub1Mb;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results = run.Start(
        emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText({{"Vtq1", "large64", ""}, {"Vtq2", "large64", ""}}));
    ASSERT_GE(results.size(), 2u);
    ASSERT_TRUE(emu.Flush());
    for (int port = 0; port < 2; ++port) {
      SCOPED_TRACE("port " + std::to_string(port));
      EXPECT_EQ(results[port], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, port);
      const std::string image = emu.ImagePath(port);
      const PartitionInfo first = ReadPartitionTable(image);
      ASSERT_EQ(first.count, 1);
      const std::string volume1 = work.File("pub1-" + std::to_string(port));
      ExportSectors(image, first.start, first.size, volume1);
      EXPECT_EQ(FsckProblems(volume1), "");

      // Public Area II starts at the end of Public Area I's blocks, behind
      // its own partition table on a fixed disk.
      const uint64_t base = uint64_t{c.pub1Mb} * kSectorsPerMb;
      const uint64_t boot = base + (c.diskType == '1' ? kFixedStart : 0);
      const std::vector<uint8_t> bootSector = emu.ReadSectors(port, boot, 1);
      ASSERT_EQ(bootSector.size(), 512u);
      const std::string volume2 = work.File("pub2-" + std::to_string(port));
      ExportSectors(image, boot, VolumeSectors(bootSector), volume2);
      EXPECT_EQ(FsckProblems(volume2), "");
    }
    emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
  }
}

}  // namespace
}  // namespace trevik::test
