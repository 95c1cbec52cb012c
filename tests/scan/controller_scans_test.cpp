// The second scan of the QD426 and QD421 flows on emulated disks: the
// logical-to-physical table scan with its rules, the downgrade-flash and
// paired-zone scans, multi-plane flash and the ChkL2Pblk pass.
#include <gtest/gtest.h>

#include "engine/scan/scan_steps.h"
#include "shared/platform/clock.h"
#include "tests/scan/scan_disk.h"

namespace trevik {
namespace {

using test::BadBits;
using test::EngineDisk;
using test::OneDiskRig;

TEST(L2PScan, OneChipTakesTheTableAndTheRule1016) {
  EngineDisk disk(OneDiskRig("QD03", "large64", "badBlocks = 10, 20\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(disk.record.totalBadBlocks, 2u);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1016);
  EXPECT_EQ(disk.record.zoneTable[0][0], 1000);  // U = 1016 - 16
  EXPECT_EQ(disk.record.Errors(), 0u);
  // Blocks 0 and 1 are erased first, then the initial info block is written.
  const std::vector<uint32_t> erases = test::Addresses(disk, 0xFE);
  ASSERT_GE(erases.size(), 2u);
  EXPECT_EQ(erases[0], 0u);
  EXPECT_EQ(erases[1], 256u);
  EXPECT_FALSE(test::Addresses(disk, 0xFA).empty());
  EXPECT_EQ(test::CountOf(disk, 0x29), 1u);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);  // no pass end after zone 0
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

TEST(L2PScan, TwoChipsFillOneRowEach) {
  EngineDisk disk(OneDiskRig("QD03", "large64x2", "badBlocks = 5, 1030, 1031\n"));
  CheckBadBlocks(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 1030, 1031}));
  EXPECT_EQ(disk.record.zoneTable[0][0], 1000);  // U = 2 x (1016 - 16), T 3 within 2 x R
  EXPECT_EQ(disk.record.zoneTable[1][0], 1000);
  EXPECT_EQ(test::Addresses(disk, 0x28), (std::vector<uint32_t>{0, 256000}));
  EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
}

TEST(L2PScan, Rule508DistributesAndMovesTwoBlocks) {
  struct Case {
    const char* registers;
    uint16_t zone0, zone1;
  };
  for (Case c : {Case{"", 498, 502}, Case{"register = 2:0xD1=2\n", 494, 498}}) {
    SCOPED_TRACE(c.registers);
    EngineDisk disk(OneDiskRig("QD03", "halfzone", std::string("badBlocks = 5, 6, 7\n") + c.registers));
    CheckBadBlocks(disk.record);
    EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(disk.record.usableBlocksPerZone, 508);
    EXPECT_EQ(disk.record.zoneTable[0][0], c.zone0);
    EXPECT_EQ(disk.record.zoneTable[0][1], c.zone1);
    EXPECT_EQ(disk.record.Errors(), 0u);
  }
}

TEST(L2PScan, Rule0OnTwoChipsWithoutLargePages) {
  // QD421 code 0x12 with two chips and small pages: rule 0, M (the worst
  // zone, 30) against R 20 of K 1020.
  EngineDisk disk(OneDiskRig("QD02", "small32", "chipCount = 2\nbadBlocks = 1030-1059\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_EQ(disk.record.chipCode, 0x12);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1020 - 30);
  EXPECT_EQ(disk.record.Errors(), uint32_t{DEVERR_RESERVE_EXCEEDED});
}

TEST(L2PScan, Type0EWaitsForTheControllerScansAndTakesThePerChipFormula) {
  EngineDisk disk(OneDiskRig("QD03", "special0e", "zonesPerChip = 8\nfactoryPattern = 1\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  const uint64_t before = NowMs();
  CheckBadBlocks(disk.record);
  EXPECT_EQ(NowMs() - before, 18000u);  // 10 s and 8 s for the one chip
  EXPECT_EQ(disk.record.zoneTable[0][0], 600);
  for (int z = 1; z < 8; ++z) EXPECT_EQ(disk.record.zoneTable[0][z], 1016);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

TEST(L2PScan, Type0EChipsOfAnyZoneCountOfferTheirZonesLessTheReserve) {
  // R 52: each chip offers zones x (1016 - 52) blocks, bad blocks within the
  // reserve included.
  for (int zones : {1, 2, 4, 8}) {
    SCOPED_TRACE(zones);
    EngineDisk disk(OneDiskRig("QD03", "special0e",
                               "zonesPerChip = " + std::to_string(zones) + "\nbadBlocks = 3, " +
                                   std::to_string(1024 * zones - 1) + "\n"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    CheckBadBlocks(disk.record);
    EXPECT_EQ(disk.record.totalBadBlocks, 2u);
    int64_t sum = 0;
    for (int z = 0; z < zones; ++z) sum += disk.record.zoneTable[0][z];
    EXPECT_EQ(sum, zones * (1016 - 52));
    EXPECT_EQ(disk.record.Errors(), 0u);
  }
}

TEST(L2PScan, AStopNeverLeavesBlocks0And1Blank) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.emu.ClearTrace(0);
  g_stopFlag = 1;
  CheckBadBlocks(disk.record);
  const std::vector<uint32_t> writes = test::Addresses(disk, 0xFA);
  EXPECT_NE(std::find(writes.begin(), writes.end(), 0u), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), 256u), writes.end());
  EXPECT_NE(disk.emu.ReadPageData(0, 0)[0], 0xFF);
  // The guarded commands stay unsent; the flash configuration is read.
  EXPECT_EQ(test::CountOf(disk, 0xF2), 1u);
  EXPECT_EQ(test::CountOf(disk, 0x28), 0u);
  EXPECT_EQ(test::CountOf(disk, 0x29), 0u);
}

TEST(DowngradeScan, MarksAtTheLastPageAndDistributes) {
  EngineDisk disk(OneDiskRig("QD03", "halfzone", "badBlocks = 5\n"));
  g_param421.DGSupprt = '1';
  disk.emu.ClearTrace(0);
  CheckBadBlocks421(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5}));
  EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{5 * 256 + 63}));
  EXPECT_EQ(disk.record.usableBlocksPerZone, 508);
  EXPECT_EQ(disk.record.zoneTable[0][0], 498);
  EXPECT_EQ(disk.record.zoneTable[0][1], 502);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);
  // The second scan leaves such a disk alone.
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_TRUE(disk.emu.Trace(0).empty());
}

TEST(DowngradeScan, NothingWithoutTheOption) {
  EngineDisk disk(OneDiskRig("QD03", "halfzone", "badBlocks = 5\n"));
  disk.emu.ClearTrace(0);
  CheckBadBlocks421(disk.record);
  EXPECT_TRUE(disk.emu.Trace(0).empty());
  EXPECT_EQ(disk.record.phase.load(), 0);
}

TEST(PairedZoneScan, OneBadMemberMakesThePairBad) {
  // Code 0x15 with two half-blocks per block: block 5 pairs with 5 + 2 x 256.
  EngineDisk disk(OneDiskRig("QD05", "halfblock", "blocksPerZone = 256\nzonesPerChip = 4\nbadBlocks = 5\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  g_param421.Tolerance = 30;
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 517}));
  EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{517 * 256 + 63}));
  EXPECT_EQ(disk.record.totalBadBlocks, 2u);
  // R 7: 4 x 497 blocks, then zones 0 and 2 give two each to zones 3 and 1.
  EXPECT_EQ(disk.record.zoneTable[0][0], 495);
  EXPECT_EQ(disk.record.zoneTable[0][1], 499);
  EXPECT_EQ(disk.record.zoneTable[0][2], 495);
  EXPECT_EQ(disk.record.zoneTable[0][3], 499);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
}

TEST(PlaneScan, ErasesReadsTheMapAndTakesTheFixedSetting) {
  EngineDisk disk(OneDiskRig("QD03", "plane72", "factoryPattern = 1\nbadBlocks = 2, 4, 100\nfault = eraseFail block=51\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{2, 4, 51, 100}));
  EXPECT_EQ(disk.record.totalBadBlocks, 4u);
  EXPECT_EQ(disk.record.worstPlaneBadCount, 3u);
  EXPECT_EQ(disk.record.reserveCount, 31);
  EXPECT_EQ(disk.record.l2pParamB, 4080);
  EXPECT_EQ(disk.record.l2pParamA, 125);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 125);
  EXPECT_EQ(disk.record.secondSignatureOnly, 0);
  size_t scans = 0, erases = 0;
  for (const auto& e : disk.emu.Trace(0)) {
    if (e.opcode != 0xFD || e.sub != 0x06) continue;
    scans += e.cdb[2] == 0x00;
    erases += e.cdb[2] == 0x04;
  }
  EXPECT_EQ(scans, disk.record.totalBlocks / 64);
  EXPECT_EQ(erases, disk.record.totalBlocks / 64);
}

TEST(PlaneScan, TheSecondCopyAloneEnablesTheRangeScan) {
  EngineDisk disk(OneDiskRig("QD03", "plane72", "factoryPattern = 1\n"));
  ASSERT_TRUE(disk.emu.PokePage(0, 0, std::vector<uint8_t>(2048, 0xFF)));
  CheckBadBlocks(disk.record);
  EXPECT_EQ(disk.record.secondSignatureOnly, 1);
}

// Two chips of one zone each, 1000 usable blocks a zone: the last zone
// read fails with more bad entries than 1016 - 1000; any zone fails when it
// cannot hold the 1000 (its blocks less the 2 kept free and, in the first
// zone, the 2 of the info block).
TEST(ChkL2Pblk, AZoneFailsWhenItCannotHoldTheUsableBlocks) {
  struct Row {
    const char* badBlocks;
    uint32_t entries;
    uint32_t errors;
  };
  for (const Row& row : {Row{"5-25", 21, DEVERR_L2P_TABLE}, Row{"5-24", 20, 0}, Row{"1029-1045", 17, DEVERR_L2P_TABLE},
                         Row{"1029-1044", 16, 0}}) {
    SCOPED_TRACE(row.badBlocks);
    EngineDisk disk(OneDiskRig("Vtq1", "large64x2", std::string("badBlocks = ") + row.badBlocks + "\n"));
    disk.record.usableBlocksPerZone = 1000;
    disk.emu.ClearTrace(0);
    CheckBadBlocks(disk.record);
    EXPECT_EQ(disk.record.l2pBadEntries, row.entries);
    EXPECT_EQ(disk.record.Errors(), row.errors);
    EXPECT_EQ(disk.record.phase.load(), PHASE_CHK_L2P_BLK);
    EXPECT_EQ(test::CountOf(disk, 0x29), 2u);
  }
}

}  // namespace
}  // namespace trevik
