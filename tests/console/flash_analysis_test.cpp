// The flash analysis of a record: counters per chip and zone or plane, the
// block-count check, the grid's hit test and the block tip.
#include <gtest/gtest.h>

#include "app/core/flash_analysis.h"
#include "devlink/device_record.h"

namespace trevik {
namespace {

struct Geometry {
  uint16_t flashType;
  uint8_t chips;
  uint8_t zones;
  uint16_t blocksPerZone;
  uint32_t totalBlocks;
  uint8_t planes;
};

std::unique_ptr<DeviceRecord> RecordOf(const Geometry& g, std::initializer_list<uint32_t> bad) {
  auto record = std::make_unique<DeviceRecord>();
  record->chipCode = 0x21;
  record->flashType = g.flashType;
  record->chipCount = g.chips;
  record->zonesPerChip = g.zones;
  record->blocksPerZone = g.blocksPerZone;
  record->totalBlocks = g.totalBlocks;
  record->planes = g.planes;
  for (uint32_t b : bad) record->MarkBlockBad(b);
  record->totalBadBlocks = static_cast<uint32_t>(bad.size());
  return record;
}

// Counters that hold numbers, as (chip, counter, value); every other one
// must read "Not Use".
struct Counted {
  int chip, counter, value;
};

void ExpectCounters(const FlashAnalysis& a, std::vector<Counted> numbers) {
  for (int chip = 0; chip < kAnalysisChips; ++chip)
    for (int counter = 0; counter < kAnalysisCounters; ++counter) {
      auto it = std::find_if(numbers.begin(), numbers.end(),
                             [&](const Counted& n) { return n.chip == chip && n.counter == counter; });
      const std::string expected = it == numbers.end() ? "Not Use" : std::to_string(it->value);
      EXPECT_EQ(CounterText(a.counters[chip][counter]), expected) << "chip " << chip << " Z" << counter;
    }
}

TEST(FlashAnalysis, TwoChipsOfFourZonesCountEachZoneOfTheirChip) {
  auto record = RecordOf({0x53, 2, 4, 1024, 0, 0}, {5, 1024, 1030, 4096 + 3 * 1024 + 1023});
  const FlashAnalysis a = AnalyseFlash(*record);
  ASSERT_TRUE(a.validCount);
  EXPECT_EQ(a.blockCount, 8192u);
  EXPECT_EQ(a.badBlocks, (std::vector<uint32_t>{5, 1024, 1030, 8191}));
  ExpectCounters(a, {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {0, 3, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 1}});
  EXPECT_EQ(TotalBadBlocksText(a.totalBadBlocks), "Total Bad Blocks :      4");
}

TEST(FlashAnalysis, SixteenZonesFillBothHalves) {
  auto record = RecordOf({0x61, 1, 16, 64, 0, 0}, {7 * 64, 8 * 64, 15 * 64 + 63});
  const FlashAnalysis a = AnalyseFlash(*record);
  std::vector<Counted> numbers;
  for (int z = 0; z < 16; ++z) numbers.push_back({0, z, z == 7 || z == 8 || z == 15 ? 1 : 0});
  ExpectCounters(a, numbers);
}

TEST(FlashAnalysis, TenZonesShowTheirSecondHalfFromZ8) {
  auto record = RecordOf({0x61, 1, 10, 64, 0, 0}, {4 * 64, 5 * 64, 9 * 64});
  const FlashAnalysis a = AnalyseFlash(*record);
  ExpectCounters(a, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 1},  // zones 0-4
                     {0, 8, 1}, {0, 9, 0}, {0, 10, 0}, {0, 11, 0}, {0, 12, 1}});  // zones 5-9
}

TEST(FlashAnalysis, PlaneFlashCountsPerChipAndPlane) {
  // 0x72 with 2 planes over 2 chips of 4 blocks each.
  auto record = RecordOf({0x72, 2, 64, 128, 8, 2}, {0, 3, 5, 7});
  const FlashAnalysis a = AnalyseFlash(*record);
  ASSERT_TRUE(a.validCount);
  ExpectCounters(a, {{0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {1, 1, 2}});
}

TEST(FlashAnalysis, PlaneFlashWithoutPlanesAndOddCountsNeverDivideByZero) {
  // Type 0x75 reports no planes: one plane. 10 blocks over 3 chips: the
  // last block lies beyond the third chip's share and has no counter.
  auto record = RecordOf({0x75, 3, 0, 0, 10, 0}, {2, 9});
  const FlashAnalysis a = AnalyseFlash(*record);
  ASSERT_TRUE(a.validCount);
  ExpectCounters(a, {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(a.badBlocks, (std::vector<uint32_t>{2, 9}));
}

TEST(FlashAnalysis, BlockCountsOutsideTheLimitsAreInvalid) {
  const Geometry invalid[] = {
      {0x53, 0, 4, 1024, 0, 0},      // no chip
      {0x53, 1, 0, 1024, 0, 0},      // no zone
      {0x53, 4, 16, 1024, 0, 0},     // 65536 blocks
      {0x53, 1, 33, 1024, 0, 0},     // 33792
      {0x72, 1, 1, 1, 262145, 2},    // above 262144
      {0x72, 0, 0, 0, 4096, 2},      // plane flash without chips
      {0x74, 8, 0, 0, 4, 2},         // more chips than blocks
  };
  for (const Geometry& g : invalid) {
    auto record = RecordOf(g, {});
    EXPECT_FALSE(AnalyseFlash(*record).validCount) << g.flashType << " " << int(g.chips) << " " << g.totalBlocks;
  }
  EXPECT_TRUE(AnalyseFlash(*RecordOf({0x53, 2, 16, 1024, 0, 0}, {})).validCount);   // 32768
  EXPECT_TRUE(AnalyseFlash(*RecordOf({0x74, 4, 0, 0, 262144, 2}, {})).validCount);  // 262144
}

TEST(FlashAnalysis, MoreThanFourChipsHaveNoCounters) {
  auto record = RecordOf({0x53, 6, 1, 1024, 0, 0}, {5 * 1024});
  const FlashAnalysis a = AnalyseFlash(*record);
  ExpectCounters(a, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  EXPECT_EQ(a.badBlocks, std::vector<uint32_t>{5 * 1024});
}

TEST(BlockGrid, HitTestSkipsGridLinesAndCellsBeyondTheLast) {
  const BlockGridLayout grid = BlockGridLayout::For(603, 231, 1000);  // 67 columns, 21 rows
  EXPECT_EQ(grid.columns, 67);
  EXPECT_EQ(grid.visibleRows, 21);
  EXPECT_EQ(grid.MaxPosition(), 0);  // 15 rows fit
  EXPECT_EQ(grid.CellAt(1, 1, 0), 0u);
  EXPECT_EQ(grid.CellAt(9 * 3 + 4, 11 * 4 + 5, 0), 4u * 67 + 3);
  EXPECT_EQ(grid.CellAt(9 * 3 + 4, 11 * 4 + 5, 2), 6u * 67 + 3);
  EXPECT_EQ(grid.CellAt(18, 5, 0), std::nullopt);   // a vertical line
  EXPECT_EQ(grid.CellAt(5, 22, 0), std::nullopt);   // a horizontal line
  EXPECT_EQ(grid.CellAt(9 * 67 + 3, 5, 0), std::nullopt);  // right of the last column
  EXPECT_EQ(grid.CellAt(9 * 61 + 4, 11 * 14 + 5, 0), 999u);
  EXPECT_EQ(grid.CellAt(9 * 62 + 4, 11 * 14 + 5, 0), std::nullopt);  // beyond the last block
  const BlockGridLayout big = BlockGridLayout::For(603, 231, 262144);
  EXPECT_EQ(big.MaxPosition(), (262144 + 66) / 67 - 21);
  EXPECT_EQ(BlockGridLayout::For(4, 4, 10).columns, 1);
}

TEST(BlockGrid, TipTextAndPlacement) {
  EXPECT_EQ(BlockTipText(300), "300(0x12c)");
  const TipRect right = BlockTipRect(10, 10, 10, 600, 230);
  EXPECT_EQ(right.left, 10);
  EXPECT_EQ(right.top, 10);
  EXPECT_EQ(right.width, 120);
  EXPECT_EQ(right.height, 25);
  const TipRect edge = BlockTipRect(550, 220, 3, 600, 230);
  EXPECT_EQ(edge.width, 60);  // at least five characters
  EXPECT_EQ(edge.left, 490);
  EXPECT_EQ(edge.top, 195);
}

}  // namespace
}  // namespace trevik
