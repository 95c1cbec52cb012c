// Scan paths that only some flash reaches: the paired-block table parse of
// half-size-zone 0x1x flash with the multiplier 2, the paired-zone scan with
// 1016 blocks, and the spare-area test's byte 4 of 0x01.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/scan/scan_steps.h"
#include "tests/scan/scan_disk.h"

namespace trevik {
namespace {

using test::BadBits;
using test::EngineDisk;
using test::OneDiskRig;

bool SpareMarked(const EngineDisk& disk, uint32_t page) { return disk.emu.ReadSpare(0, page)[5] != 0xFF; }

TEST(PairedBlockTableScan, ABadEntryMarksItsPartner) {
  // Flash type 0x15 with half-size zones and register 0xD1 = 2: table
  // entries come in groups of four blocks, pairs (0, 1) and (2, 3).
  EngineDisk disk(OneDiskRig("QD03", "halfzone",
                             "flashType = 0x15\nblockStride = 64\nregister = 2:0xD1=2\nbadBlocks = 5, 518\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u);
  // Block 5 takes block 4 with it, block 518 (zone 1) block 519.
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{4, 5, 518, 519}));
  EXPECT_EQ(disk.record.totalBadBlocks, 4u);
  EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{4 * 64, 519 * 64}));
  EXPECT_TRUE(SpareMarked(disk, 4 * 64));
  EXPECT_TRUE(SpareMarked(disk, 519 * 64));
  EXPECT_FALSE(SpareMarked(disk, 6 * 64));
  EXPECT_EQ(disk.record.usableBlocksPerZone, 508);
  // The multiplier 2 keeps every zone's usable count even.
  EXPECT_EQ(disk.record.zoneTable[0][0] % 2, 0);
  EXPECT_EQ(disk.record.zoneTable[0][1] % 2, 0);
}

TEST(PairedZoneScan1016, ABadBlockMarksItsPartnerTwoZonesOn) {
  struct Case { int32_t tolerance; uint16_t usable; };
  for (Case c : {Case{0, 1000}, Case{25, 999}}) {
    SCOPED_TRACE(c.tolerance);
    // Code 0x12 on flash 0x26 with the mark in the last page: block i pairs
    // with block i + 2 x 256 on one chip of four zones.
    EngineDisk disk(OneDiskRig("QD02", "lastpage", "flashType = 0x26\nblocksPerZone = 256\nzonesPerChip = 4\n"
                                                   "badBlocks = 5\n"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    g_param421.Tolerance = c.tolerance;
    disk.emu.ClearTrace(0);
    CheckBadBlocks(disk.record);
    EXPECT_EQ(disk.record.Errors(), 0u);
    EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 517}));
    EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{517 * 256 + 63}));
    EXPECT_TRUE(SpareMarked(disk, 517 * 256 + 63));
    EXPECT_EQ(disk.record.totalBadBlocks, 2u);
    EXPECT_EQ(disk.record.usableBlocksPerZone, 1016);
    // R = 16 (Tolerance up to 24) or Tolerance - 8: 4 x (1016 - R) blocks in the chip layout.
    for (int zone = 0; zone < 4; ++zone) EXPECT_EQ(disk.record.zoneTable[0][zone], c.usable) << zone;
    EXPECT_EQ(g_param421.Tolerance, c.tolerance);  // nothing is written back
    EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
  }
}

TEST(SpareAreaTest, Byte4Of0x01CountsAsGood) {
  struct Case { uint8_t byte4, byte5; bool bad; };
  for (Case c : {Case{0x01, 0xFF, false}, Case{0xFF, 0xFF, false}, Case{0x00, 0xFF, true}, Case{0x01, 0x00, true},
                 Case{0xFE, 0xFF, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.byte4) << " " << int(c.byte5));
    EngineDisk disk(OneDiskRig("Vtq2", "large64"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    uint8_t spare[16];
    std::memset(spare, 0xFF, sizeof spare);
    spare[4] = c.byte4, spare[5] = c.byte5;
    ASSERT_TRUE(disk.emu.PokePage(0, 7 * 256, {}, spare));
    CheckBadBlocks426(disk.record);
    EXPECT_EQ(disk.record.IsBlockBad(7), c.bad);
    EXPECT_EQ(disk.record.totalBadBlocks, c.bad ? 1u : 0u);
  }
}

}  // namespace
}  // namespace trevik
