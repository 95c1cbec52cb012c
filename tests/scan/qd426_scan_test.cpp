// The host scan of the QD426 flow on emulated disks, and the Scan Block on
// the same disks.
#include <gtest/gtest.h>

#include "engine/scan/scan_steps.h"
#include "tests/scan/scan_disk.h"

namespace trevik {
namespace {

using test::BadBits;
using test::EngineDisk;
using test::OneDiskRig;

struct HostCase {
  const char* name;
  const char* controller;
  const char* preset;
  const char* more;
  std::vector<uint32_t> bad;
  uint16_t usable;
  uint32_t errors;
  std::vector<uint32_t> marks;  // pages MarkBadBlock names
};

const std::vector<HostCase>& HostCases() {
  static const std::vector<HostCase> cases = {
      // Half zones of 512 blocks: zone 0 holds 1 (Z0 = 3), zone 1 holds 2.
      {"half zones", "Vtq1", "large64", "badBlocks = 3, 600, 700\n", {3, 600, 700}, 1000, 0,
       {3 * 256, 600 * 256, 700 * 256}},
      // Twelve in half zone 1: the largest zone (W 12) is over R 10.
      {"half zones over the reserve", "Vtq1", "large64", "badBlocks = 3, 520-531\n",
       {3, 520, 521, 522, 523, 524, 525, 526, 527, 528, 529, 530, 531}, 996, 0x80, {}},
      {"a half zone beyond repair", "Vtq1", "large64", "badBlocks = 512-1021\n", {}, 0, 0x40, {}},
      // The mark goes to the block's last page.
      {"last page", "Vtq1", "lastpage", "badBlocks = 5, 6\n", {5, 6}, 1000, 0, {5 * 256 + 63, 6 * 256 + 63}},
      // Eight spare areas a block, zones of 512: R 8 of K 508.
      {"small pages", "Vtq1", "smallpage60", "badBlocks = 1, 600\n", {1, 600}, 500, 0, {32, 600 * 32}},
  };
  return cases;
}

TEST(Qd426Scan, FindsTheInjectedBlocksAndDecidesUsableBlocks) {
  for (const HostCase& c : HostCases()) {
    SCOPED_TRACE(c.name);
    EngineDisk disk(OneDiskRig(c.controller, c.preset, c.more));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    CheckBadBlocks426(disk.record);
    if (!c.bad.empty()) {
      EXPECT_EQ(BadBits(disk.record), c.bad);
    }
    EXPECT_EQ(disk.record.usableBlocksPerZone, c.usable);
    EXPECT_EQ(disk.record.Errors(), c.errors);
    if (!c.marks.empty()) {
      EXPECT_EQ(test::Addresses(disk, 0xFB), c.marks);
    }
    EXPECT_EQ(disk.record.phase.load(), PHASE_CHKBLK);
    EXPECT_EQ(disk.record.percent.load(), 100u);
    EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
  }
}

TEST(Qd426Scan, ScanBlockReportsTheSameBlocksAndChangesNothing) {
  for (const HostCase& c : HostCases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> stepBits;
    uint32_t stepTotal = 0;
    {
      EngineDisk step(OneDiskRig(c.controller, c.preset, c.more));
      CheckBadBlocks426(step.record);
      stepBits = BadBits(step.record);
      stepTotal = step.record.totalBadBlocks;
    }
    EngineDisk scan(OneDiskRig(c.controller, c.preset, c.more));
    scan.emu.ClearTrace(0);
    RunScanBlock(scan.record);
    EXPECT_EQ(BadBits(scan.record), stepBits);
    EXPECT_EQ(scan.record.totalBadBlocks, stepTotal);
    EXPECT_EQ(test::ChangingCommands(scan), 0u);
    EXPECT_EQ(scan.record.GetRunState(), RUN_DONE);
    EXPECT_EQ(scan.record.percent.load(), 100u);
  }
}

TEST(Qd426Scan, PatternScanErasesEveryBlockAndMarksThoseWithoutThePattern) {
  // Chip code 0x10 on density 0xE: page 0 carries the pattern; block 7 is
  // factory bad and block 5's page 3 lost it.
  EngineDisk disk(OneDiskRig("QD00", "special0e", "factoryPattern = 1\nbadBlocks = 7\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_TRUE(disk.emu.PokePage(0, 5 * 256 + 3, std::vector<uint8_t>(2048, 0x00)));
  disk.emu.ClearTrace(0);
  CheckBadBlocks426(disk.record);
  EXPECT_EQ(BadBits(disk.record), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(test::Addresses(disk, 0xFB), (std::vector<uint32_t>{5 * 256, 7 * 256}));
  EXPECT_EQ(test::CountOf(disk, 0xFE), 1024u);
  // Zone-0 rule: Z0 = 2 + 2 over M = 2, R 11 of K 506, two half zones a zone.
  EXPECT_EQ(disk.record.usableBlocksPerZone, (506 - 11) * 2);
  EXPECT_EQ(disk.record.Errors(), 0u);
}

TEST(Qd426Scan, CasesWithoutAScan) {
  {
    // Small pages without the 0x60 kind: 1020 - Tolerance, nothing sent.
    EngineDisk disk(OneDiskRig("Vtq1", "small32"));
    g_param426.Tolerance = 30;
    disk.emu.ClearTrace(0);
    CheckBadBlocks426(disk.record);
    EXPECT_EQ(disk.record.usableBlocksPerZone, 990);
    EXPECT_TRUE(disk.emu.Trace(0).empty());
  }
  // Flash 0x65: the step touches nothing.
  EngineDisk untouched(OneDiskRig("Vtq1", "smallpage60", "flashType = 0x65\n"));
  untouched.record.usableBlocksPerZone = 77;
  untouched.emu.ClearTrace(0);
  CheckBadBlocks426(untouched.record);
  EXPECT_EQ(untouched.record.usableBlocksPerZone, 77);
  EXPECT_EQ(untouched.record.phase.load(), 0);
  EXPECT_TRUE(untouched.emu.Trace(0).empty());
}

TEST(Qd426Scan, TheReserveWriteBackOfTheLastPageScan) {
  {
    // Zone 0 alone holds the bad blocks: zone-0 rule, Tolerance 15 kept.
    EngineDisk disk(OneDiskRig("Vtq1", "lastpage", "badBlocks = 5\n"));
    g_param421.Tolerance = 15;
    CheckBadBlocks426(disk.record);
    EXPECT_EQ(disk.record.usableBlocksPerZone, 1020 - 15);
    EXPECT_EQ(int32_t{g_param421.Tolerance}, 15);
  }
  // Two zones, the second worse: the largest-zone rule raises it to 20.
  EngineDisk two(OneDiskRig("Vtq1", "lastpage", "zonesPerChip = 2\nbadBlocks = 1030-1035\n"));
  g_param421.Tolerance = 15;
  CheckBadBlocks426(two.record);
  EXPECT_EQ(two.record.usableBlocksPerZone, 1000);
  EXPECT_EQ(int32_t{g_param421.Tolerance}, 20);
}

}  // namespace
}  // namespace trevik
