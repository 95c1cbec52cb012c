#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/dispatch/dispatcher.h"
#include "engine/stress/stress_area.h"
#include "engine/stress/stress_tests.h"
#include "engine/stress/test_data.h"
#include "params/precheck/start_precheck.h"
#include "tests/engine/engine_disk.h"

namespace trevik {
namespace {

using test::EngineDisk;
using test::OneDiskRig;

uint32_t FixedSecond() { return 1700000000; }

TEST(TestDataTest, FollowsTheGeneratorAndItsSeedingPerGroup) {
  uint8_t data[16];
  FillTestData(data, sizeof data, 1700000000);
  const uint8_t expected[16] = {0x6F, 0x03, 0x21, 0x05, 0x6F, 0xF4, 0x6C, 0xD9,
                                0x6F, 0xE6, 0x16, 0xA8, 0x6F, 0xD7, 0x61, 0x80};
  EXPECT_TRUE(std::equal(data, data + 16, expected));
}

struct SectorCommand {
  uint8_t opcode;
  uint32_t lba;
  uint32_t count;
};

std::vector<SectorCommand> SectorCommands(const EngineDisk& disk) {
  std::vector<SectorCommand> commands;
  for (const auto& e : disk.emu.Trace(0))
    if (e.opcode == 0x28 || e.opcode == 0x2A || (e.opcode == 0xFD && (e.sub == 0x0E || e.sub == 0x0F)))
      commands.push_back({e.opcode == 0xFD ? uint8_t(e.sub == 0x0E ? 0x28 : 0x2A) : e.opcode, e.address, e.count});
  return commands;
}

class StressTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTestDataClock(FixedSecond); }
};

// Four chips of 1024 blocks (1000 logical) at a stride of 256 sectors.
std::string FourChipRig(const std::string& more = "") {
  return OneDiskRig("Vtq1", "large64", "chipCount = 4\n" + more);
}

TEST_F(StressTest, FixedTestFindsTheCorruptChipAndGoesOnWithTheOthers) {
  struct Case {
    int corruptChip;
    uint8_t mask;
  };
  for (Case c : {Case{-1, 0x00}, Case{2, 0x04}, Case{0, 0x01}, Case{3, 0x08}}) {
    std::string fault = c.corruptChip < 0 ? "" : "fault = corruptChip chip=" + std::to_string(c.corruptChip) + "\n";
    EngineDisk disk(FourChipRig(fault));
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    disk.emu.ClearTrace(0);
    RunStressTest(disk.record);
    EXPECT_EQ(disk.record.failedChipMask, c.mask) << c.corruptChip;
    EXPECT_EQ(bool(disk.record.Errors() & DEVERR_STRESS), c.mask != 0);
    EXPECT_EQ(disk.record.Errors() & DEVERR_COMMAND, 0u);
    EXPECT_EQ(disk.record.percent.load(), 100u);
    EXPECT_EQ(disk.record.phase.load(), PHASE_STRESS);
    if (c.mask) {
      EXPECT_NE(disk.output.debug.find("Offset of Data Not Match : 0x0, Read Data : 0x"), std::string::npos);
    }
    // 512 sectors from 0, then 256 at the start of chips 1 to 3 (each chip's
    // part holds 1000 blocks), each chip tested whatever the others gave; a
    // chip's test ends at its first differing chunk.
    std::vector<uint32_t> written;
    for (const auto& s : SectorCommands(disk))
      if (s.opcode == 0x2A) written.push_back(s.lba);
    std::vector<uint32_t> expected = {0, 128, 256, 384};
    if (c.corruptChip == 0) expected = {0};
    for (uint32_t k = 1; k < 4; ++k) {
      expected.push_back(k * 1000 * 256);
      if (int(k) != c.corruptChip) expected.push_back(k * 1000 * 256 + 128);
    }
    EXPECT_EQ(written, expected);
  }
}

TEST_F(StressTest, OneChipFixedTestCoversExactly512Sectors) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.emu.ClearTrace(0);
  RunStressTest(disk.record);
  std::vector<uint32_t> writes;
  for (const auto& s : SectorCommands(disk))
    if (s.opcode == 0x2A) writes.push_back(s.lba);
  EXPECT_EQ(writes, (std::vector<uint32_t>{0, 128, 256, 384}));
  EXPECT_EQ(disk.record.failedChipMask, 0);
  EXPECT_EQ(disk.record.Errors(), 0u);
}

TEST_F(StressTest, ShareAbove100IsClampedToTheLogicalArea) {
  // Six usable blocks per zone: 1536 logical sectors, which a zone of ten
  // holds beside the info block and the controller's spare blocks.
  EngineDisk disk(OneDiskRig("QD03", "large64", "blocksPerZone = 10\nlogicalBlocksPerZone = 6\n"));
  ASSERT_EQ(disk.record.usableBlocksPerZone, 6);
  g_param421.RW = 150;
  disk.emu.ClearTrace(0);
  RunStressTest(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  uint32_t end = 0;
  for (const auto& s : SectorCommands(disk)) end = std::max(end, s.lba + s.count);
  EXPECT_EQ(end, 1536u);
}

TEST_F(StressTest, DummyWriteRewritesTheStartWithoutReadingBack) {
  EngineDisk disk(OneDiskRig("QD03", "large64", "blocksPerZone = 8\nlogicalBlocksPerZone = 6\n"));
  g_param421.RW = 50;  // R = 15 x 50 = 750 sectors: 3 units
  g_param421.DummyW = '1';  // D = 153 sectors: 1 unit
  disk.emu.ClearTrace(0);
  RunStressTest(disk.record);
  const auto commands = SectorCommands(disk);
  const size_t reads = std::count_if(commands.begin(), commands.end(), [](auto& s) { return s.opcode == 0x28; });
  EXPECT_EQ(commands.size() - reads, 8u);
  EXPECT_EQ(reads, 6u);
  EXPECT_EQ(commands.back().opcode, 0x2A);
  EXPECT_EQ(commands.back().lba, 128u);
}

TEST_F(StressTest, BlocksBetween1000And1016LeaveNoArea) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.record.usableBlocksPerZone = 1008;
  g_param421.RW = 100;
  disk.emu.ClearTrace(0);
  RunStressTest(disk.record);
  EXPECT_TRUE(SectorCommands(disk).empty());
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

TEST_F(StressTest, Qd426CountsAtMost1000BlocksPerZone) {
  DeviceRecord record;
  record.chipCode = 0x81;
  record.usableBlocksPerZone = 1010;
  record.chipCount = 2;
  record.zonesPerChip = 1;
  record.blocksPerZone = 1024;
  record.blockStride = 256;
  const StressArea area = StressAreaOf(record);
  EXPECT_EQ(area.sectors, 1000u * 2 * 256);
  // Chip 1 starts after the 1000 blocks of chip 0's part.
  EXPECT_EQ(area.chipStart[1], 1000u * 256);
}

// Half-size zones keep the doubled layout of the scans and identification:
// chip k owns rows 2k and 2k + 1 (zones 8 to 15 in the second), rows 4 to 7
// lie in the second table.
struct HalfZoneCase {
  const char* name;
  uint8_t chips;
  uint8_t zones;
};
// A failing case names itself in the log by its name.
void PrintTo(const HalfZoneCase& c, std::ostream* out) { *out << c.name; }

class HalfSizeZoneAreaTest : public ::testing::TestWithParam<HalfZoneCase> {};

TEST_P(HalfSizeZoneAreaTest, CountsEveryZoneOnce) {
  const HalfZoneCase& c = GetParam();
  DeviceRecord record;
  record.chipCode = 0x13;
  record.usableBlocksPerZone = 500;
  record.flashFlags = 0x40;
  record.chipCount = c.chips;
  record.zonesPerChip = c.zones;
  record.blockStride = 32;
  // Every cell of both tables holds its own count, so a zone read twice or
  // from the wrong row changes the sum.
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column)
      (row < 4 ? record.zoneTable[row] : record.zoneTable2[row - 4])[column] = uint16_t(100 * row + column + 1);
  uint32_t sum = 0;
  std::array<uint32_t, 8> starts{};
  for (int chip = 0; chip < c.chips; ++chip) {
    starts[chip] = sum * 32;
    for (int zone = 0; zone < c.zones; ++zone) {
      const int row = 2 * chip + zone / 8;
      sum += 100 * row + zone % 8 + 1;
    }
  }
  const StressArea area = StressAreaOf(record);
  ASSERT_TRUE(area.usable);
  EXPECT_EQ(area.sectors, sum * 32);
  for (int chip = 0; chip < c.chips; ++chip) EXPECT_EQ(area.chipStart[chip], starts[chip]) << chip;
}

INSTANTIATE_TEST_SUITE_P(Layouts, HalfSizeZoneAreaTest,
                         ::testing::Values(HalfZoneCase{"OneChipTwoZones", 1, 2},
                                           HalfZoneCase{"OneChipSixteenZones", 1, 16},
                                           HalfZoneCase{"TwoChipsTwoZones", 2, 2},
                                           HalfZoneCase{"TwoChipsEightZones", 2, 8},
                                           HalfZoneCase{"TwoChipsSixteenZones", 2, 16},
                                           HalfZoneCase{"FourChipsFourZones", 4, 4},
                                           HalfZoneCase{"FourChipsSixteenZones", 4, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StressTest, ZoneTablesTooSmallForTheDiskEndTheStepWithAnError) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.record.usableBlocksPerZone = 1016;
  disk.record.zonesPerChip = 9;
  disk.emu.ClearTrace(0);
  RunStressTest(disk.record);
  EXPECT_TRUE(disk.record.Errors() & DEVERR_BAD_BLOCKS);
  EXPECT_TRUE(SectorCommands(disk).empty());
}

TEST_F(StressTest, AStopSkipsTheCommandsAndJudgesNoUnreadData) {
  EngineDisk disk(OneDiskRig("QD03", "large64"));
  disk.emu.ClearTrace(0);
  {
    test::StopAfterCommands stop(1);
    RunStressTest(disk.record);
  }
  EXPECT_EQ(SectorCommands(disk).size(), 1u);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.percent.load(), 100u);
}

TEST_F(StressTest, AFailedWriteEndsTheStepBelow100) {
  EngineDisk disk(OneDiskRig("QD21", "large64", "fault = commandFail opcode=0xFD sub=0x0F nth=2\n"));
  g_param427.RW = 0;
  disk.emu.ClearTrace(0);
  RunStressTest427(disk.record);
  EXPECT_TRUE(disk.record.Errors() & DEVERR_COMMAND);
  EXPECT_LT(disk.record.percent.load(), 100u);
}

// Quick Test's data test must leave sectors 0 to 2047 as they were.
class QuickStressTest : public StressTest {
 protected:
  static std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> data(2048 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
    return data;
  }
  void Prepare(EngineDisk& disk) {
    ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
    ASSERT_TRUE(disk.emu.WriteSectors(0, 0, Pattern()));
    disk.emu.ClearTrace(0);
  }
  static void ExpectUntouched(EngineDisk& disk) { EXPECT_TRUE(disk.emu.ReadSectors(0, 0, 2048) == Pattern()); }
};

TEST_F(QuickStressTest, AHealthyDiskKeepsItsData) {
  EngineDisk disk(OneDiskRig("QD21", "large64"));
  Prepare(disk);
  RunQuickStress(disk.record);
  EXPECT_EQ(disk.record.Errors(), 0u);
  EXPECT_EQ(disk.record.percent.load(), 100u);
  EXPECT_EQ(SectorCommands(disk).size(), 16u * 5);
  ExpectUntouched(disk);
}

TEST_F(QuickStressTest, AMismatchStillWritesTheSavedDataBack) {
  // The second read of sector 300 (the check of the test data) flips a bit.
  EngineDisk disk(OneDiskRig("QD21", "large64", "fault = bitFlip lba=300 byte=3 bit=1 after=1\n"));
  Prepare(disk);
  RunQuickStress(disk.record);
  EXPECT_TRUE(disk.record.Errors() & DEVERR_STRESS);
  EXPECT_EQ(disk.record.percent.load(), 100u);
  ExpectUntouched(disk);
}

// Wherever the stop comes in a chunk (save, test write, read-back, write
// back, verify), the disk gets its data back and a read the stop skipped is
// not judged: a stopped healthy disk ends without DEVERR_STRESS.
TEST_F(QuickStressTest, AStopAnywhereInAChunkRestoresAndJudgesNoUnreadData) {
  for (int stopAfter = 1; stopAfter <= 11; ++stopAfter) {
    EngineDisk disk(OneDiskRig("QD21", "large64"));
    Prepare(disk);
    {
      test::StopAfterCommands stop(stopAfter);
      RunQuickStress(disk.record);
    }
    EXPECT_EQ(disk.record.Errors(), 0u) << stopAfter;
    EXPECT_EQ(disk.record.percent.load(), 100u) << stopAfter;
    ExpectUntouched(disk);
  }
}

TEST_F(QuickStressTest, AFailedCheckReadStillRestores) {
  EngineDisk disk(OneDiskRig("QD21", "large64", "fault = commandFail opcode=0x28 nth=4\n"));
  Prepare(disk);
  RunQuickStress(disk.record);
  EXPECT_TRUE(disk.record.Errors() & DEVERR_COMMAND);
  ExpectUntouched(disk);
}

}  // namespace
}  // namespace trevik

namespace trevik {
namespace {

// Whole Starts of QD421 disks with half-size zones: the stress test covers
// the disk's area exactly, whichever chip holds the bad blocks.
struct HalfZoneDiskCase {
  const char* name;
  const char* rigLines;
};
// A failing case names itself in the log by its name.
void PrintTo(const HalfZoneDiskCase& c, std::ostream* out) { *out << c.name; }

class HalfSizeZoneStartTest : public ::testing::TestWithParam<HalfZoneDiskCase> {};

TEST_P(HalfSizeZoneStartTest, GoodDiskPassesTheWholeAreaStress) {
  test::EngineDisk disk(test::OneDiskRig("QD03", "halfzone", GetParam().rigLines));
  ASSERT_TRUE(disk.emu.ok()) << disk.emu.error();
  g_param421.RW = 100;
  test::WholeDiskPublicArea(g_param421);
  ASSERT_EQ(PreCheckDevice(disk.record), 1) << std::hex << disk.record.Errors();
  RunStartFlow(disk.record);
  EXPECT_EQ(disk.record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << disk.record.Errors();
  EXPECT_EQ(disk.record.GetRunState(), RUN_DONE);
  // The disk reports the capacity its info block gives; every sector the
  // stress test reached lies below it.
  const uint32_t capacity = disk.emu.Info(0).capacity;
  uint64_t reached = 0;
  for (const auto& s : SectorCommands(disk)) reached = std::max<uint64_t>(reached, uint64_t{s.lba} + s.count);
  EXPECT_LE(reached, capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, HalfSizeZoneStartTest,
    ::testing::Values(HalfZoneDiskCase{"TwoChipsBadBlocksOnChipOne", "chipCount = 2\nbadBlocks = 1030-1049\n"},
                      HalfZoneDiskCase{"TwoChipsBadBlocksOnChipZero", "chipCount = 2\nbadBlocks = 30-49\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevik
