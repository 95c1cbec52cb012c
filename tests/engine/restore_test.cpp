#include <gtest/gtest.h>

#include <cstring>

#include "engine/bodies/worker_launch.h"
#include "engine/restore/restore_bodies.h"
#include "engine/restore/restore_mode.h"
#include "engine/restore/test_pattern.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;
using test::StopAfterCommands;

std::vector<uint32_t> MapBits(const DeviceRecord& record) {
  std::vector<uint32_t> bits;
  for (uint32_t b = 0; b < kMaxMapBlocks; ++b)
    if (record.IsBlockBad(b)) bits.push_back(b);
  return bits;
}

class RestoreTest : public ::testing::Test {
 protected:
  void TearDown() override { g_restoreMode = 0; }
};

TEST_F(RestoreTest, PatternsMarkFailedBlocksAndBuildTheMap) {
  // Eight blocks in two zones; block 3 factory bad, block 5 fails its third
  // erase (pattern 2), block 6 reads back one wrong bit.
  EngineDisk disk(OneDiskRig("QD03", "lastpage",
                             "blocksPerZone = 4\nzonesPerChip = 2\nlogicalBlocksPerZone = 3\nbadBlocks = 3\n"
                             "fault = eraseFail block=5 after=2\nfault = bitFlip page=1546 byte=9 bit=2\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  disk.emu.ClearTrace(0);
  LaunchWorker(RestoreBodyFor(disk.record), disk.record).join();
  // Erase failures are marked at the block's first page, pattern failures at
  // its mark page (the last page: flashFlags bit 4).
  EXPECT_EQ(disk.Commands({0xFB}), (std::vector<std::string>{"FB:768", "FB:1280", "FB:1599"}));
  EXPECT_EQ(MapBits(disk.record), (std::vector<uint32_t>{3, 5, 6}));
  EXPECT_EQ(disk.record.totalBadBlocks, 3u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_RESTORE);
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  EXPECT_EQ(disk.Commands({0xF7}).size(), 1u);
}

// A block whose test the stop flag kept from being sent is not judged: with
// the flag set from the start no block is counted or mapped; stopped in
// block 2, the blocks tested before keep their verdict.
TEST_F(RestoreTest, PatternsWithTheStopFlagSetJudgeNoUntestedBlock) {
  const std::string rig = OneDiskRig("QD03", "large64",
                                     "blocksPerZone = 4\nzonesPerChip = 2\nlogicalBlocksPerZone = 3\nbadBlocks = 1\n");
  {
    EngineDisk disk(rig);
    disk.emu.ClearTrace(0);
    g_stopFlag = 1;
    RestoreByPatterns(disk.record);
    EXPECT_TRUE(disk.Commands().empty());
    EXPECT_EQ(disk.record.totalBadBlocks, 0u);
    EXPECT_EQ(MapBits(disk.record), std::vector<uint32_t>{});
    EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
  }
  EngineDisk disk(rig);
  // Block 0: six patterns of an erase and two writes and reads each, then
  // the final erase and spare read (32 commands); block 1: its failed erase
  // and the mark (2).
  {
    StopAfterCommands stop(34);
    RestoreByPatterns(disk.record);
  }
  EXPECT_EQ(MapBits(disk.record), std::vector<uint32_t>{1});
  EXPECT_EQ(disk.record.totalBadBlocks, 1u);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.GetRunState(), RUN_STOPPED);
}

TEST_F(RestoreTest, PatternUnitFollowsStrideAndMarkPage) {
  struct Case {
    uint16_t stride;
    uint8_t flags;
    uint8_t byte6;  // 0x1C for unit A, 0xFF for unit B
  };
  for (Case c : {Case{256, 0x10, 0x1C}, Case{64, 0x00, 0x1C}, Case{64, 0x10, 0xFF}, Case{32, 0x00, 0xFF}}) {
    DeviceRecord record;
    record.blockStride = c.stride;
    record.flashFlags = c.flags;
    std::vector<uint8_t> buffer(65536, 0x5A);
    FillTestPattern(buffer.data(), 1, record);
    EXPECT_EQ(buffer[6], c.byte6) << c.stride;
    EXPECT_EQ(buffer[65536 - 16 + 6], c.byte6);
    FillTestPattern(buffer.data(), 0x103, record);  // the low byte counts: pattern 3
    EXPECT_EQ(buffer[100], 0xCC);
    FillTestPattern(buffer.data(), 7, record);
    EXPECT_EQ(buffer[100], 0xCC);
  }
}

TEST_F(RestoreTest, Type0ERestoresZoneByZoneAndReadsTheMapFromTheTables) {
  for (uint8_t mode : {uint8_t{0}, kRestoreNormal, kRestoreComplete}) {
    EngineDisk disk(OneDiskRig("QD03", "special0e",
                               "zonesPerChip = 2\nbadBlocks = 3, 1030\n"));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    ASSERT_EQ(disk.record.flashType, 0x0E);
    g_restoreMode = mode;
    disk.emu.ClearTrace(0);
    LaunchWorker(RestoreBodyFor(disk.record), disk.record).join();
    const uint8_t x = mode == kRestoreComplete ? 2 : 8;
    const uint8_t y = mode == kRestoreComplete ? 1 : 0;
    int restores = 0;
    for (const auto& e : disk.emu.Trace(0)) {
      if (e.opcode != 0xFD || e.sub != 0x0A) continue;
      ++restores;
      EXPECT_EQ(e.cdb[6], x);
      EXPECT_EQ(e.cdb[7], y);
    }
    EXPECT_EQ(restores, 2 * 1024 / x);
    // Zone 0 from entries 0-1023 of its table, zone 1 from entries 1024-2047.
    EXPECT_EQ(MapBits(disk.record), (std::vector<uint32_t>{3, 1030}));
    EXPECT_EQ(disk.record.totalBadBlocks, 2u);
    EXPECT_EQ(disk.Commands({0x29}).size(), 2u);
    EXPECT_EQ(disk.Commands({0xF7}).size(), 1u);
    EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  }
}

TEST_F(RestoreTest, Type0EWithSixteenZonesStartsZone8AtPosition2) {
  EngineDisk disk(OneDiskRig("QD03", "special0e", "blocksPerZone = 64\nzonesPerChip = 16\nlogicalBlocksPerZone = 60\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  // A grown mark and written data in zones 8 and 15 are gone once restored.
  ASSERT_TRUE(disk.emu.PokePage(0, (8 * 64 + 3) * 256, std::vector<uint8_t>(2048, 0x5A)));
  uint8_t mark[16];
  std::memset(mark, 0xFF, sizeof mark);
  mark[4] = mark[5] = 0;
  ASSERT_TRUE(disk.emu.PokePage(0, (15 * 64 + 60) * 256, {}, mark));
  disk.emu.ClearTrace(0);
  LaunchWorker(RestoreBodyFor(disk.record), disk.record).join();
  std::vector<uint32_t> zone8;
  for (const auto& e : disk.emu.Trace(0))
    if (e.opcode == 0xFD && e.sub == 0x0A && e.cdb[8] == 8) zone8.push_back(e.cdb[4] | e.cdb[5] << 8);
  ASSERT_EQ(zone8.size(), 8u);
  EXPECT_EQ(zone8[0], 2u);
  EXPECT_EQ(zone8[1], 2u + 64 * 8);
  EXPECT_EQ(disk.emu.ReadPageData(0, (8 * 64 + 3) * 256), std::vector<uint8_t>(2048, 0xFF));
  EXPECT_EQ(disk.emu.ReadSpare(0, (15 * 64 + 60) * 256)[5], 0xFF);
  EXPECT_TRUE(MapBits(disk.record).empty());
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

TEST_F(RestoreTest, Type7XRestoresChipByChipAndChecksRanges) {
  EngineDisk disk(OneDiskRig("QD03", "plane72", "badBlocks = 5, 100, 8000\n"));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  ASSERT_EQ(disk.record.totalBlocks, 8192u);
  g_restoreMode = kRestoreComplete;
  disk.emu.ClearTrace(0);
  LaunchWorker(RestoreBodyFor(disk.record), disk.record).join();
  int restores = 0;
  int checks = 0;
  for (const auto& e : disk.emu.Trace(0)) {
    if (e.opcode == 0xFD && e.sub == 0x0A) {
      ++restores;
      EXPECT_EQ(e.cdb[7], 4);
      EXPECT_EQ(e.cdb[8], 8);
      EXPECT_EQ(e.cdb[9], 2);
    }
    if (e.opcode == 0xFD && e.sub == 0x06 && e.cdb[2] == 0x05) ++checks;
  }
  EXPECT_EQ(restores, 4096 / 4);
  EXPECT_EQ(checks, 8192 / 64);
  EXPECT_EQ(MapBits(disk.record), (std::vector<uint32_t>{5, 100, 8000}));
  EXPECT_EQ(disk.record.totalBadBlocks, 3u);
  EXPECT_EQ(disk.record.phase.load(), PHASE_RESTORE);
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

TEST_F(RestoreTest, Type7XWithoutPlanesEndsAtOnce) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.record.flashType = 0x71;
  disk.record.planes = 0;
  disk.emu.ClearTrace(0);
  RestoreType7X(disk.record);
  EXPECT_TRUE(disk.Commands().empty());
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
}

}  // namespace
}  // namespace trevik
