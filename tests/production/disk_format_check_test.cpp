// Quick Test on a disk whose partition table or boot sector claims more
// sectors than the disk has: the disk-format check refuses it (0x94) instead
// of taking the claim as the disk's capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

using Sector = std::vector<uint8_t>;

// Stores v low byte first, so 0x00000801 becomes the bytes 01 08 00 00.
void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to uint32_t before its shift by 24, so a byte of 0x80 or more cannot
// overflow int.
uint32_t LoadLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// One altered disk, by name, with the row Quick Test must then show for it.
struct ClaimCase {
  const char* name;
  // Changes the master boot record and the boot sector the Start wrote.
  std::function<void(Sector& mbr, Sector& boot, uint32_t diskSectors)> claim;
  const char* quickTest;
};

// Lets gtest print a case by its name, since a std::function has nothing readable to print.
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class DiskFormatCheck : public testing::TestWithParam<ClaimCase> {};

TEST_P(DiskFormatCheck, QuickTestJudgesTheClaimAgainstTheDisk) {
  const ClaimCase& c = GetParam();
  TempFolder backing;
  const std::string rig = "[rig]\nbacking = " + backing.path() + "\n" + RigText({{"QD21", "large64", ""}});
  ProductionRun run;
  EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  ASSERT_EQ(run.Start(emu, rig).at(0), "OK");

  // Capacity in sectors is the bound every claim below is judged against.
  const uint32_t diskSectors = emu.Info(0).capacity;
  Sector mbr = emu.ReadSectors(0, 0, 1);
  ASSERT_EQ(mbr.size(), 512u);
  // The master boot record's first partition entry begins at 446: its starting LBA is at 446 + 8 =
  // 454, its sector count at 446 + 12 = 458.
  const uint32_t bootLba = LoadLE32(mbr.data() + 454);
  Sector boot = emu.ReadSectors(0, bootLba, 1);
  // The claim changes only these in-memory copies; the writes below put them on the disk.
  c.claim(mbr, boot, diskSectors);
  ASSERT_TRUE(emu.WriteSectors(0, 0, mbr));
  ASSERT_TRUE(emu.WriteSectors(0, bootLba, boot));
  ASSERT_TRUE(emu.Flush());
  emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");  // the disk is identified anew

  EXPECT_EQ(run.Start(emu, rig, BatchCommand::QuickTest).at(0), c.quickTest);
  emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
}

INSTANTIATE_TEST_SUITE_P(Claims, DiskFormatCheck,
                         testing::Values(ClaimCase{"AsWritten", [](Sector&, Sector&, uint32_t) {}, "OK"},
                                         ClaimCase{"PartitionOfAllSectors",
                                                   [](Sector& mbr, Sector&, uint32_t) {
                                                     // A count far beyond any emulated disk.
                                                     StoreLE32(mbr.data() + 458, 0xFFFFFFFF);
                                                   },
                                                   "Code:0x94 "},
                                         ClaimCase{"PartitionOneSectorTooLong",
                                                   [](Sector& mbr, Sector&, uint32_t disk) {
                                                     // With 131072 sectors and a start of 2048, the count
                                                     // becomes 129025, covering sectors 2048 to 131072,
                                                     // one past the last sector, 131071.
                                                     StoreLE32(mbr.data() + 458, disk - LoadLE32(mbr.data() + 454) + 1);
                                                   },
                                                   "Code:0x94 "},
                                         ClaimCase{"PartitionEndingAtTheLastSector",
                                                   [](Sector& mbr, Sector&, uint32_t disk) {
                                                     // On the same disk the count 129024 ends exactly at
                                                     // sector 131071, which must still pass.
                                                     StoreLE32(mbr.data() + 458, disk - LoadLE32(mbr.data() + 454));
                                                   },
                                                   "OK"},
                                         ClaimCase{"VolumeLargerThanTheDisk",
                                                   [](Sector&, Sector& boot, uint32_t disk) {
                                                     // Zeroing the FAT 16-bit total-sectors field at
                                                     // 19–20 makes the 32-bit total at offset 32 the one
                                                     // that counts.
                                                     boot[19] = boot[20] = 0;
                                                     StoreLE32(boot.data() + 32, disk + 1);
                                                   },
                                                   "Code:0x94 "}),
                         [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik::test
