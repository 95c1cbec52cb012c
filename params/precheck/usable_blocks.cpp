#include "params/precheck/usable_blocks.h"

namespace trevik {
namespace {

constexpr unsigned kTableRows = 4;
constexpr unsigned kTableColumns = 8;
constexpr uint8_t kPerZoneTableFlags = 0x10 | 0x40;  // mark in the last page, half-size zones

std::optional<uint64_t> SumWholeTable(const DeviceRecord& d) {
  if (d.chipCount > kTableRows || d.zonesPerChip > kTableColumns) return std::nullopt;
  uint64_t sum = 0;
  for (unsigned row = 0; row < d.chipCount; ++row)
    for (unsigned column = 0; column < d.zonesPerChip; ++column) sum += d.zoneTable[row][column];
  return sum;
}

// One entry per zone of the disk. With up to 8 zones a chip's zones sit in
// every second row; with more, a chip's zones run on over rows of half the
// zone count. Rows beyond the chips of the first table come from the second.
std::optional<uint64_t> SumZoneEntries(const DeviceRecord& d) {
  const unsigned zones = d.zonesPerChip;
  const unsigned chips = d.chipCount;
  const unsigned perRow = zones <= kTableColumns ? zones : zones / 2;
  if (perRow == 0) return 0;
  uint64_t sum = 0;
  for (unsigned k = 0; k < zones * chips; ++k) {
    unsigned column = k % perRow;
    unsigned row = zones <= kTableColumns ? 2 * (k / zones) : k / perRow;
    const auto* table = d.zoneTable;
    if (chips > 2 && row >= chips) {
      table = d.zoneTable2;
      row %= chips;
    }
    if (row >= kTableRows || column >= kTableColumns) return std::nullopt;
    sum += table[row][column];
  }
  return sum;
}

}  // namespace

std::optional<uint64_t> UsableBlocks(const DeviceRecord& d, ChipFamily family) {
  const uint64_t zonesTimesChips = uint64_t{d.zonesPerChip} * d.chipCount;
  if (family == FAMILY_426) {
    // An info block of an earlier Start keeps the count its scans left a
    // zone, which the Format step gives the disk again; a disk without one
    // holds the logical blocks as its count.
    const uint64_t perZone = d.usableBlocksPerZone != 0 && d.usableBlocksPerZone < d.logicalBlocksPerZone
                                 ? d.usableBlocksPerZone
                                 : d.logicalBlocksPerZone;
    return zonesTimesChips * perZone;
  }
  const uint64_t perZone = d.usableBlocksPerZone;
  const uint64_t plain = zonesTimesChips * perZone;
  std::optional<uint64_t> sum;
  if (perZone > 1000)
    sum = SumWholeTable(d);
  else if (perZone == 1000)
    return plain;
  else if (d.flashFlags & kPerZoneTableFlags)
    sum = SumZoneEntries(d);
  else
    return plain;
  if (sum && *sum == 0) return plain;
  return sum;
}

}  // namespace trevik
