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

// A stopped scan judges no block it did not read: a healthy disk ends
// stopped with no error bit and no block in the map, whatever its buffers
// held (a spare buffer zeroed before each read, or never read at all, shows
// every block marked).
TEST(ScanBlock, StopEndsInStateSeventeenWithoutPassEndOrVerdict) {
  struct Case {
    const char* controller;
    const char* preset;
    int stopAfter;  // commands before the stop; 0: set before the job
  };
  for (const Case& c : {
           Case{"Vtq1", "large64", 50},
           Case{"QD22", "halfblock", 50},   // each half's spare read into a zeroed buffer
           Case{"QD70", "smallpage60", 0},  // eight spares a block, none read
           Case{"QD03", "lastpage", 0},     // zone counts checked against the reserve
           Case{"QD70", "plane72", 0},      // range maps
       }) {
    SCOPED_TRACE(std::string(c.controller) + " " + c.preset);
    EngineDisk disk(OneDiskRig(c.controller, c.preset));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    if (c.stopAfter == 0) {
      g_stopFlag = 1;
      RunScanBlock(disk.record);
    } else {
      StopAfterCommands stop(c.stopAfter);
      RunScanBlock(disk.record);
    }
    EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
    EXPECT_EQ(disk.record.Errors(), 0u);
    EXPECT_EQ(BadBits(disk.record), std::vector<uint32_t>{});
    EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);
    EXPECT_EQ(disk.emu.Trace(0).size(), size_t(c.stopAfter));
  }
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

TEST(ScanFlow, AStopDuringTheScanEndsTheFlowInStateSeventeenWithoutAnError) {
  EngineDisk disk(OneDiskRig("Vtq1", "large64"));
  {
    StopAfterCommands stop(100);
    RunStartFlow(disk.record);
  }
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(BadBits(disk.record), std::vector<uint32_t>{});
}

// The flow's scans, each begun with the stop flag already set (as when Stop
// comes between the flow's test before the step and the step's first read):
// nothing read, nothing judged.
TEST(ScanFlow, AScanBegunAfterAStopJudgesNothing) {
  struct Case {
    const char* controller;
    const char* preset;
    void (*scan)(DeviceRecord&);
  };
  for (const Case& c : {
           Case{"Vtq2", "large64", CheckBadBlocks426},   // half-zone scan
           Case{"Vtq2", "smallpage60", CheckBadBlocks426},  // eight spares a block
           Case{"QD00", "special0e", CheckBadBlocks426},  // pattern scan
           Case{"QD22", "halfblock", CheckBadBlocks427},
           Case{"QD03", "halfzone", CheckBadBlocks421},
           Case{"QD03", "large64", CheckBadBlocks},       // table scan
           Case{"QD71", "large64x2", CheckBadBlocksJQMUFD},
           Case{"QD70", "plane72", CheckBadBlocks},       // range maps
       }) {
    SCOPED_TRACE(std::string(c.controller) + " " + c.preset);
    EngineDisk disk(OneDiskRig(c.controller, c.preset));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    g_param421.DGSupprt = '1';
    g_stopFlag = 1;
    c.scan(disk.record);
    EXPECT_EQ(disk.record.Errors(), 0u);
    EXPECT_EQ(BadBits(disk.record), std::vector<uint32_t>{});
    EXPECT_EQ(disk.record.totalBadBlocks, 0u);
  }
}

// A scan stopped in its second zone: the blocks it read keep their verdict,
// the rest are not judged, and no rule runs on the counts (the largest-zone
// rule would raise the shared Tolerance, and a zone of stale marks exceed
// every reserve).
TEST(ScanFlow, AStoppedScanRaisesNoToleranceAndKeepsTheBlocksItRead) {
  // Last-page scan of two zones; block 1023, the last of zone 0, is bad, so
  // its spare stays in the buffer: 1024 reads and its mark, then the stop.
  EngineDisk disk(OneDiskRig("Vtq1", "lastpage", "zonesPerChip = 2\nbadBlocks = 1023\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  g_param421.Tolerance = 15;
  {
    StopAfterCommands stop(1025);
    CheckBadBlocks426(disk.record);
  }
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(int32_t{g_param421.Tolerance}, 15);
  EXPECT_EQ(BadBits(disk.record), std::vector<uint32_t>{1023});
  EXPECT_EQ(disk.record.usableBlocksPerZone, 0);
  EXPECT_EQ(test::CountOf(disk, 0xF7), 0u);
}

}  // namespace
}  // namespace trevik
