// The Scan Block body: branches on emulated disks of every family, its own
// final state after a stop or a failed command, and the geometry it refuses.
#include <gtest/gtest.h>

#include "engine/dispatch/dispatcher.h"
#include "engine/scan/scan_steps.h"
#include "tests/scan/scan_disk.h"

namespace trevik {
namespace {

using test::BadBits;
using test::EngineDisk;
using test::OneDiskRig;
using test::StopAfterCommands;

TEST(ScanBlock, ReadsEveryFamilyWithoutChangingTheFlash) {
  struct Case {
    const char* controller;
    const char* preset;
    const char* more;
    std::vector<uint32_t> bad;
    uint32_t errors;
  };
  for (const Case& c : {
           Case{"QD03", "plane72", "badBlocks = 2, 4, 100\n", {2, 4, 100}, 0},
           Case{"QD03", "large64", "badBlocks = 7, 700\n", {7, 700}, 0},
           Case{"QD03", "lastpage", "badBlocks = 7-40\n", {}, DEVERR_RESERVE_EXCEEDED},  // 34 over R 16
           Case{"QD03", "halfzone", "badBlocks = 7\n", {7}, 0},
           Case{"QD21", "halfblock", "badBlocks = 7\n", {7}, 0},
           Case{"QD03", "special0e", "factoryPattern = 1\nbadBlocks = 7\n", {7}, 0},
       }) {
    SCOPED_TRACE(std::string(c.controller) + " " + c.preset);
    EngineDisk disk(OneDiskRig(c.controller, c.preset, c.more));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    RunScanBlock(disk.record);
    if (!c.bad.empty()) { EXPECT_EQ(BadBits(disk.record), c.bad); }
    EXPECT_EQ(disk.record.Errors(), c.errors);
    EXPECT_EQ(test::ChangingCommands(disk), 0u);
    EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
    EXPECT_EQ(disk.record.percent.load(), 100u);
    EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
  }
}

TEST(ScanBlock, QD427PatternBranchReadsNoBlock) {
  EngineDisk disk(OneDiskRig("QD21", "special0e"));
  disk.emu.ClearTrace(0);
  RunScanBlock(disk.record);
  EXPECT_EQ(test::CountOf(disk, 0xF9), 0u);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 1u);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

TEST(ScanBlock, StopEndsInStateSeventeenWithoutPassEnd) {
  EngineDisk disk(OneDiskRig("Vtq1", "large64"));
  disk.emu.ClearTrace(0);
  {
    StopAfterCommands stop(50);
    RunScanBlock(disk.record);
  }
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);
  EXPECT_EQ(disk.emu.Trace(0).size(), 50u);
}

TEST(ScanBlock, AFailedCommandStillEndsTheJob) {
  EngineDisk disk(OneDiskRig("Vtq1", "large64", "fault = commandFail opcode=0xF9 nth=10\n"));
  RunScanBlock(disk.record);
  EXPECT_EQ(disk.record.Errors() & DEVERR_COMMAND, uint32_t{DEVERR_COMMAND});
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  EXPECT_LT(disk.record.percent.load(), 100u);
}

TEST(ScanGeometry, UnsupportedGeometryEndsWithBadBlocksAndNoCommand) {
  struct Case {
    const char* name;
    void (*spoil)(DeviceRecord&);
  };
  for (const Case& c : {
           Case{"no chip", [](DeviceRecord& r) { r.chipCount = 0; }},
           Case{"five chips", [](DeviceRecord& r) { r.chipCount = 5; }},
           Case{"zones over the table", [](DeviceRecord& r) { r.zonesPerChip = 9; }},
           Case{"zero stride", [](DeviceRecord& r) { r.blockStride = 0; }},
           Case{"beyond the map", [](DeviceRecord& r) { r.totalBlocks = kMaxMapBlocks + 1; }},
       }) {
    SCOPED_TRACE(c.name);
    for (void (*scan)(DeviceRecord&) : {CheckBadBlocks427, CheckBadBlocks}) {
      EngineDisk disk(OneDiskRig(scan == CheckBadBlocks ? "QD03" : "QD21", "large64"));
      c.spoil(disk.record);
      disk.emu.ClearTrace(0);
      scan(disk.record);
      EXPECT_EQ(disk.record.Errors(), uint32_t{DEVERR_BAD_BLOCKS});
      EXPECT_TRUE(disk.emu.Trace(0).empty());
    }
  }
}

TEST(ScanGeometry, TheBlock4096ProbeNeedsABlock4096) {
  // A multi-plane disk of 2048 blocks without the pattern on page 0.
  EngineDisk disk(OneDiskRig("QD03", "plane72", "chipCount = 1\n"));
  disk.record.totalBlocks = 2048;
  disk.emu.ClearTrace(0);
  CheckBadBlocks(disk.record);
  EXPECT_EQ(test::Addresses(disk, 0xF8), (std::vector<uint32_t>{0}));
  EXPECT_EQ(disk.record.Errors() & DEVERR_COMMAND, 0u);
}

TEST(ScanFlow, AStopDuringTheScanEndsTheFlowInStateSeventeen) {
  EngineDisk disk(OneDiskRig("Vtq1", "large64"));
  {
    StopAfterCommands stop(100);
    RunStartFlow(disk.record);
  }
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
}

}  // namespace
}  // namespace trevik
