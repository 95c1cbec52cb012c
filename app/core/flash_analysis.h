#pragma once
// The flash analysis of one disk, as its last scan, restore or erase left
// the record: the block count, the bad blocks and the bad-block counters per
// chip and zone (per chip and plane for flash type 0x7X), and the geometry
// of the block grid that shows them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevik {

struct DeviceRecord;

inline constexpr int kAnalysisChips = 4;
inline constexpr int kAnalysisCounters = 16;  // "Z0" to "Z15" of each chip
inline constexpr int32_t kCounterNotUsed = -1;

struct FlashAnalysis {
  // False: the block count is 0 or above the limit (or the chips do not
  // divide it); the dialog then shows "Invalid Block Number!!!" only.
  bool validCount = false;
  uint32_t blockCount = 0;
  std::vector<uint32_t> badBlocks;  // in block order
  // Bad blocks per chip and counter; kCounterNotUsed where no chip, zone or
  // plane stands behind the counter.
  std::array<std::array<int32_t, kAnalysisCounters>, kAnalysisChips> counters;
  uint32_t totalBadBlocks = 0;  // as the record holds it
};

FlashAnalysis AnalyseFlash(const DeviceRecord& record);

// "Not Use" or the number.
std::string CounterText(int32_t counter);
// "Total Bad Blocks : %6d".
std::string TotalBadBlocksText(uint32_t total);
// "%d(0x%x)" of a block number.
std::string BlockTipText(uint32_t block);

// The grid: cells of 9 x 11 pixels, row by row; the scroll position counts
// rows.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 11;

struct BlockGridLayout {
  int columns = 1;      // cells per row (at least 1)
  int visibleRows = 0;  // whole rows in the client area
  uint32_t cellCount = 0;

  static BlockGridLayout For(int clientWidth, int clientHeight, uint32_t cellCount);
  // Highest scroll position: rows needed minus the visible rows, at least 0.
  int MaxPosition() const;
  // The cell under a client point at a scroll position; nullopt on a grid
  // line (x a multiple of 9 or y of 11), right of the last column or beyond
  // the last cell.
  std::optional<uint32_t> CellAt(int x, int y, int position) const;
};

struct TipRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The block tip at a press point: max(text length, 5) x 12 pixels wide to the
// right of the point (left of it when it would pass the right edge), 25 high
// below it (above it when it would pass the bottom).
TipRect BlockTipRect(int x, int y, size_t textLength, int clientWidth, int clientHeight);

}  // namespace trevik
