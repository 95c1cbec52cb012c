/*
 * Turns a device record's bad-block marks into the analysis the dialog shows, and works out the
 * block grid's geometry and tip boxes. AnalyseFlash first checks the block count against a limit.
 * It then sets to 0 only the counters that a chip and a zone or plane stand behind, and lists each
 * bad block while counting it into one of them. BlockGridLayout::For fixes the columns and visible
 * rows from the client size, and MaxPosition and CellAt both work from those values and a scroll
 * position.
 */
#include "app/core/flash_analysis.h"

#include <algorithm>
#include <cstdio>

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"

namespace trevik {
namespace {

// The block-count limits: the first applies to flash without planes, the second to plane flash.
constexpr uint64_t kMaxBlocks = 32768;
constexpr uint64_t kMaxPlaneFlashBlocks = 262144;

// The counter of zone z of a chip: with more than 8 zones the two halves
// start at Z0 and Z8; -1 for a zone without a counter.
int ZoneCounter(int zone, int zonesPerChip) {
  // Example with 20 zones: half is 10, so zone 3 gives Z3, zone 9 gives -1, zone 12 gives Z10 and
  // zone 18 gives -1. Each half maps only its first 8 zones.
  if (zonesPerChip <= 8) return zone;
  const int half = zonesPerChip / 2;
  if (zone < half) return zone < 8 ? zone : -1;
  return zone - half < 8 ? 8 + zone - half : -1;
}

}  // namespace

FlashAnalysis AnalyseFlash(const DeviceRecord& record) {
  FlashAnalysis a;
  for (auto& chip : a.counters) chip.fill(kCounterNotUsed);
  a.totalBadBlocks = record.totalBadBlocks;
  const bool planeFlash = IsPlaneFlashType(record.flashType);
  const uint64_t count = planeFlash ? record.totalBlocks
                                    : uint64_t{record.chipCount} * record.zonesPerChip * record.blocksPerZone;
  const uint64_t limit = planeFlash ? kMaxPlaneFlashBlocks : kMaxBlocks;
  if (count < 1 || count > limit) return a;
  // Without at least one block per chip, the chip number below would divide by zero.
  if (planeFlash && (record.chipCount == 0 || count < record.chipCount)) return a;
  a.validCount = true;
  a.blockCount = static_cast<uint32_t>(count);
  // Only the first four chips get counters. Bad blocks of later chips are still listed but not
  // counted.
  const int chips = std::min<int>(record.chipCount, kAnalysisChips);

  if (planeFlash) {
    // Plane p = b mod planes; chip c = b / (count / chips). Flash without
    // planes counts as one plane.
    const uint32_t planes = std::max<uint32_t>(record.planes, 1);
    const uint32_t perChip = a.blockCount / record.chipCount;
    for (int c = 0; c < chips; ++c)
      for (uint32_t p = 0; p < planes && p < kAnalysisCounters; ++p) a.counters[c][p] = 0;
    for (uint32_t b = 0; b < a.blockCount; ++b) {
      if (!record.IsBlockBad(b)) continue;
      a.badBlocks.push_back(b);
      // Example: 4096 blocks on 2 chips with 2 planes gives 2048 blocks per chip, so block 2049
      // counts on chip 1, plane 1.
      const uint32_t c = b / perChip, p = b % planes;
      if (c < static_cast<uint32_t>(chips) && p < kAnalysisCounters) ++a.counters[c][p];
    }
    return a;
  }

  const int zones = record.zonesPerChip;
  for (int c = 0; c < chips; ++c)
    for (int z = 0; z < zones; ++z)
      if (int counter = ZoneCounter(z, zones); counter >= 0) a.counters[c][counter] = 0;
  for (uint32_t b = 0; b < a.blockCount; ++b) {
    if (!record.IsBlockBad(b)) continue;
    a.badBlocks.push_back(b);
    // Example: 1024 blocks per zone and 4 zones per chip put block 5000 in zone 4, which is chip
    // 1, zone 0.
    const uint32_t zone = b / record.blocksPerZone;
    const uint32_t c = zone / zones;
    const int counter = ZoneCounter(static_cast<int>(zone % zones), zones);
    if (c < static_cast<uint32_t>(chips) && counter >= 0) ++a.counters[c][counter];
  }
  return a;
}

std::string CounterText(int32_t counter) { return counter == kCounterNotUsed ? "Not Use" : std::to_string(counter); }

std::string TotalBadBlocksText(uint32_t total) {
  char text[48];
  std::snprintf(text, sizeof text, "Total Bad Blocks : %6u", total);
  return text;
}

std::string BlockTipText(uint32_t block) {
  char text[32];
  std::snprintf(text, sizeof text, "%u(0x%x)", block, block);
  return text;
}

BlockGridLayout BlockGridLayout::For(int clientWidth, int clientHeight, uint32_t cellCount) {
  BlockGridLayout layout;
  layout.columns = std::max(clientWidth / kCellWidth, 1);
  layout.visibleRows = std::max(clientHeight / kCellHeight, 0);
  layout.cellCount = cellCount;
  return layout;
}

int BlockGridLayout::MaxPosition() const {
  // Rows round up: 100 cells in 10 columns with 3 visible rows give 10 rows and a highest position
  // of 7.
  const int64_t rows = (int64_t{cellCount} + columns - 1) / columns;
  return static_cast<int>(std::max<int64_t>(rows - visibleRows, 0));
}

std::optional<uint32_t> BlockGridLayout::CellAt(int x, int y, int position) const {
  if (x < 0 || y < 0 || x % kCellWidth == 0 || y % kCellHeight == 0) return std::nullopt;
  const int column = x / kCellWidth;
  if (column >= columns) return std::nullopt;
  // Example: x 20 and y 30 at position 2 with 10 columns give column 2 and row 2 + 2 = 4, which is
  // cell 42.
  const int64_t cell = column + (int64_t{y / kCellHeight} + position) * columns;
  if (cell >= cellCount) return std::nullopt;
  return static_cast<uint32_t>(cell);
}

TipRect BlockTipRect(int x, int y, size_t textLength, int clientWidth, int clientHeight) {
  TipRect tip;
  // A 3-character text still gets 5 x 12 = 60 pixels.
  tip.width = static_cast<int>(std::max<size_t>(textLength, 5)) * 12;
  tip.height = 25;
  tip.left = x + tip.width > clientWidth ? x - tip.width : x;
  tip.top = y + tip.height > clientHeight ? y - tip.height : y;
  return tip;
}

}  // namespace trevik
