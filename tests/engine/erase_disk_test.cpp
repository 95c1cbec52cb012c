/*
 * Tests the erase bodies on a 16-block emulated disk with two factory-bad blocks. An erase pass
 * sends one FE erase per covered block and rebuilds the bad-block map and count from the erases
 * that failed. It sends a single F7 when the pass ends and finishes at PHASE_ERASE_DISK and 100
 * percent. Failed blocks are marked with FB commands at a page that depends on the family and the
 * flash flags. Further cases cover flash the pass skips, multi-plane flash, a stop, a failed
 * command and an unusable geometry.
 */
#include <gtest/gtest.h>

#include "engine/erase/erase_disk.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;

// Sixteen blocks in two zones of eight; blocks 3 and 12 are factory bad.
std::string Rig(const std::string& controller, const std::string& more = "") {
  return OneDiskRig(controller, "large64",
                    "blocksPerZone = 8\nzonesPerChip = 2\nlogicalBlocksPerZone = 6\nbadBlocks = 3, 12\n" + more);
}

// The rig's 16 blocks all fit in the first 64-bit map word, with bit n standing for block n.
uint64_t MapWord(const DeviceRecord& record) { return record.badBlockMap[0]; }

TEST(EraseDiskTest, RebuildsTheMapAndCountFromFailedErases) {
  for (const char* controller : {"QD03", "Vtq1", "QD21", "QD71"}) {
    EngineDisk disk(Rig(controller));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    // The body is picked by family: QD427 and JQMUFD chips have their own, and all others use
    // EraseDisk.
    switch (RecordFamilyOf(disk.record.chipCode)) {
      case FAMILY_427: EraseDisk427(disk.record); break;
      case FAMILY_JQMUFD: EraseDiskJQMUFD(disk.record); break;
      default: EraseDisk(disk.record); break;
    }
    // Bits 3 and 12 give 0x1008, matching the two factory-bad blocks and nothing else.
    EXPECT_EQ(MapWord(disk.record), (uint64_t{1} << 3) | (uint64_t{1} << 12)) << controller;
    EXPECT_EQ(disk.record.totalBadBlocks, 2u) << controller;
    EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
    EXPECT_EQ(disk.record.percent.load(), 100u);
    EXPECT_EQ(disk.record.phase.load(), PHASE_ERASE_DISK);
    EXPECT_EQ(disk.Commands({0xF7}).size(), 1u);
    EXPECT_EQ(disk.Commands({0xFE}).size(), 16u);
  }
}

TEST(EraseDiskTest, MarksAFailedBlockWhereItsVariantSays) {
  struct Case {
    const char* controller;
    const char* flags;
    std::vector<std::string> marks;
  };
  // Block 3 starts at page 768; with flashFlags bit 4 its mark page is 831.
  const Case cases[] = {
      {"Vtq1", "flashFlags = 0x18\n", {"FB:768", "FB:3072"}},  // QD426: first page
      {"QD03", "flashFlags = 0x18\n", {"FB:831", "FB:3135"}},  // QD421: mark page
      {"QD06", "", {"FB:768", "FB:3072"}},
  };
  for (const auto& c : cases) {
    EngineDisk disk(Rig(c.controller, c.flags));
    ASSERT_TRUE(disk.emu.ok());
    disk.emu.ClearTrace(0);
    EraseDisk(disk.record);
    EXPECT_EQ(disk.Commands({0xFB}), c.marks) << c.controller;
  }
}

// With flash type 0x5E on QD426, no block is erased. Only the closing F7 is sent, and the job
// still ends RUN_DONE at 100 percent.
TEST(EraseDiskTest, Qd426WithDensityEIsNotErasedButEndsDone) {
  EngineDisk disk(Rig("Vtq1"));
  disk.record.flashType = 0x5E;
  disk.emu.ClearTrace(0);
  EraseDisk(disk.record);
  EXPECT_EQ(disk.Commands(), (std::vector<std::string>{"F7:0"}));
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

// With half blocks, each failed block is marked twice at the last page of its first half. The
// pages are 831 for block 3, 5 × 256 + 63 = 1343 for block 5, and 3135 for block 12.
TEST(EraseDiskTest, HalfBlocksMarkTheSecondHalfAtTheFirstHalfsLastPage) {
  EngineDisk disk(Rig("QD21", "flashFlags = 0x98\nfault = eraseFail block=5\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.record.flashType = 0x56;
  disk.emu.ClearTrace(0);
  EraseDisk427(disk.record);
  // Factory-bad blocks fail both halves; block 5 fails as well.
  EXPECT_EQ(disk.Commands({0xFB}),
            (std::vector<std::string>{"FB:831", "FB:831", "FB:1343", "FB:1343", "FB:3135", "FB:3135"}));
  EXPECT_EQ(disk.record.totalBadBlocks, 3u);
  EXPECT_EQ(disk.record.usableBlocksPerZone, 1016);
}

TEST(EraseDiskTest, MultiPlaneFlashCountsTheLastZoneToo) {
  // A QD426 disk with multi-plane flash covers totalBlocks / planes blocks;
  // the failures of its last counting zone are counted as well.
  EngineDisk disk(Rig("Vtq1", "fault = eraseFail block=6\n"));
  // With two planes only 16 / 2 = 8 blocks are erased. Block 12 lies outside them, so the map
  // holds block 3 and the failing block 6.
  disk.record.flashType = 0x72;
  disk.record.planes = 2;
  disk.emu.ClearTrace(0);
  EraseDisk(disk.record);
  EXPECT_EQ(disk.Commands({0xFE}).size(), 8u);
  EXPECT_EQ(MapWord(disk.record), (uint64_t{1} << 3) | (uint64_t{1} << 6));
  EXPECT_EQ(disk.record.totalBadBlocks, 2u);
}

TEST(EraseDiskTest, AStopEndsThePassAtTheNextBlockAndTheJobStopped) {
  EngineDisk disk(Rig("QD03"));
  disk.emu.ClearTrace(0);
  {
    // Every command counts toward the four, and the first four sent are erases. The pass then ends
    // without the closing F7.
    test::StopAfterCommands stop(4);
    EraseDisk(disk.record);
  }
  EXPECT_EQ(disk.Commands({0xFE}).size(), 4u);
  EXPECT_TRUE(disk.Commands({0xF7}).empty());
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
}

// Chip code 0x10 with flash type 0x5E sends nothing even when stopped. The pass still visits all
// 16 blocks, and none is judged bad.
TEST(EraseDiskTest, StoppedDensityEOn0x10RunsThroughAllBlocksWithoutCommandsOrVerdicts) {
  EngineDisk disk(Rig("QD00"));
  ASSERT_EQ(disk.record.chipCode, 0x10);
  disk.record.flashType = 0x5E;
  disk.emu.ClearTrace(0);
  g_stopFlag = 1;
  EraseDisk(disk.record);
  EXPECT_TRUE(disk.Commands().empty());
  // No erase was sent, so no block is judged to have failed one.
  EXPECT_EQ(disk.record.totalBadBlocks, 0u);
  for (uint32_t block = 0; block < 16; ++block) EXPECT_FALSE(disk.record.IsBlockBad(block)) << block;
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
}

// The third erase command fails. That ends the job RUN_DONE with DEVERR_COMMAND, with no closing
// F7 and below 100 percent.
TEST(EraseDiskTest, AFailedCommandEndsTheJobWithoutEndBlockPass) {
  EngineDisk disk(Rig("QD03", "fault = commandFail opcode=0xFE nth=3\n"));
  disk.emu.ClearTrace(0);
  EraseDisk(disk.record);
  EXPECT_TRUE(disk.record.Errors() & DEVERR_COMMAND);
  EXPECT_TRUE(disk.Commands({0xF7}).empty());
  EXPECT_LT(disk.record.percent.load(), 100u);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

// A zero block stride is caught before any command, and the job ends with DEVERR_BAD_BLOCKS.
TEST(EraseDiskTest, AnUnusableGeometryEndsTheJobWithAnError) {
  EngineDisk disk(Rig("QD03"));
  disk.record.blockStride = 0;
  disk.emu.ClearTrace(0);
  EraseDisk(disk.record);
  EXPECT_TRUE(disk.Commands().empty());
  EXPECT_TRUE(disk.record.Errors() & DEVERR_BAD_BLOCKS);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

}  // namespace
}  // namespace trevik
