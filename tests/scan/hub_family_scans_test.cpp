// The scans of the QD427 and JQM-UFD flows on emulated disks.
#include <gtest/gtest.h>

#include "engine/scan/scan_steps.h"
#include "tests/scan/scan_disk.h"

namespace trevik {
namespace {

using test::BadBits;
using test::EngineDisk;
using test::OneDiskRig;

TEST(Qd427Scan, HalfBlockScanMarksBothHalvesAndCountsOnce) {
  EngineDisk disk(OneDiskRig("QD21", "halfblock", "badBlocks = 9\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  g_param427.Tolerance = 45;
  disk.emu.ClearTrace(0);
  CheckBadBlocks427(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{9}));
  EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{9 * 256, 9 * 256 + 128}));
  EXPECT_EQ(disk.record.totalBadBlocks, 1u);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1016);
  EXPECT_EQ(disk.record.zoneTable[0][0], 1008 - 29);  // R = 45 - 16
  EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

TEST(Qd427Scan, L2PScanReadsWithTheVendorSectorCommand) {
  EngineDisk disk(OneDiskRig("QD21", "large64", "badBlocks = 10, 11, 12\n"));
  disk.emu.ClearTrace(0);
  CheckBadBlocks427(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{10, 11, 12}));
  // The info writer reads sector 0 once, the scan once per zone.
  EXPECT_EQ(test::Addresses(disk, 0xFD, 0x0E), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(test::CountOf(disk, 0x28), 0u);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1016);
  EXPECT_EQ(disk.record.zoneTable[0][0], 1000);
  EXPECT_EQ(disk.record.Errors(), 0u);
}

TEST(JqmScan, PairedZonesTakeTheirOwnReserve) {
  EngineDisk disk(OneDiskRig("QD71", "halfblock", "blocksPerZone = 256\nzonesPerChip = 4\nbadBlocks = 5\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  g_paramJQMUFD.Tolerance = 30;
  CheckBadBlocksJQMUFD(disk.record);
  EXPECT_EQ(int32_t{g_paramJQMUFD.Tolerance}, 64);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 517}));
  // R 24: 4 x 480, then the paired move.
  EXPECT_EQ(disk.record.zoneTable[0][0], 478);
  EXPECT_EQ(disk.record.zoneTable[0][3], 482);
}

// The count of the info block stands while the worst zone leaves it room:
// zone 0 with one bad block (M = 3) keeps 1000 of 1020.
TEST(JqmScan, L2PScanKeepsTheUsableCountOfTheInfoBlock) {
  EngineDisk disk(OneDiskRig("QD71", "large64", "badBlocks = 10\n"));
  disk.record.usableBlocksPerZone = 1000;
  disk.emu.ClearTrace(0);
  CheckBadBlocksJQMUFD(disk.record);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1000);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{10}));
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(test::Addresses(disk, 0xFD, 0x00), (std::vector<uint32_t>{0xCA}));
  EXPECT_EQ(test::CountOf(disk, 0x29), 1u);
}

// 191 bad blocks in a zone of 1024 leave 833 good ones: the 1000 of the info
// block shrink to what the zone holds beside its reserve (M = 193), with the
// reserve-exceeded code; a zone with no room left fails the disk.
TEST(JqmScan, L2PScanShrinksAnInfoBlockCountTheFlashCannotHold) {
  struct Case {
    const char* badBlocks;
    uint16_t usable;
    uint32_t errors;
  };
  for (const Case& c : {Case{"10-200", 1020 - 193, DEVERR_RESERVE_EXCEEDED}, Case{"2-1023", 0, DEVERR_BAD_BLOCKS}}) {
    SCOPED_TRACE(c.badBlocks);
    EngineDisk disk(OneDiskRig("QD71", "large64", std::string("badBlocks = ") + c.badBlocks + "\n"));
    disk.record.usableBlocksPerZone = 1000;
    CheckBadBlocksJQMUFD(disk.record);
    EXPECT_EQ(disk.record.usableBlocksPerZone, c.usable);
    EXPECT_EQ(disk.record.Errors(), c.errors);
  }
}

TEST(JqmScan, Rule0JudgesTheTablesWhenNoUsableCountIsKnown) {
  EngineDisk disk(OneDiskRig("QD71", "large64", "badBlocks = 10-40\n"));
  disk.record.usableBlocksPerZone = 0;
  CheckBadBlocksJQMUFD(disk.record);
  EXPECT_EQ(BadBits(disk.record).size(), 31u);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1020 - 33);  // M = 31 + 2 over R 20
  EXPECT_EQ(disk.record.Errors(), uint32_t{DEVERR_RESERVE_EXCEEDED});
}

}  // namespace
}  // namespace trevik
