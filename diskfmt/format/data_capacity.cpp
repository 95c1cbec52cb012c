/*
 * Computes a disk's data capacity in sectors for each CapacityRule from the record's flash
 * geometry. The rules use one of three forms: uniform usable blocks per zone times stride, chips
 * and zones; a sum of the per-zone table; or the half-zone table walk. 0 means the rule does not
 * fit this chip code or the usable count is out of range.
 */
#include "diskfmt/format/data_capacity.h"

#include <algorithm>

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"

namespace trevik {
namespace {

constexpr int kTableRows = 4;
constexpr int kTableColumns = 8;

// Every table index is bounded by the table, whatever the geometry claims.
int64_t ZoneTableSum(const DeviceRecord& r) {
  int64_t sum = 0;
  for (int c = 0; c < std::min<int>(r.chipCount, kTableRows); ++c)
    for (int z = 0; z < std::min<int>(r.zonesPerChip, kTableColumns); ++z) sum += r.zoneTable[c][z];
  return sum * r.blockStride;
}

int64_t Uniform(int64_t usable, const DeviceRecord& r) {
  // Example: 1000 usable blocks, stride 64, 2 chips and 4 zones give 512000 sectors.
  return usable * r.blockStride * r.chipCount * r.zonesPerChip;
}

}  // namespace

int64_t HalfZoneSum(const DeviceRecord& r) {
  const int z = r.zonesPerChip, n = r.chipCount;
  int64_t sum = 0;
  int row = 0;
  // With at most 8 zones, chip k reads row 2k across columns 0 to z-1. With more zones each chip
  // spans consecutive rows of z/2 columns. When there are more than 2 chips, rows at or past n
  // read zoneTable2 at row % n, and cells outside 4 by 8 are skipped.
  for (int i = 0; i < z * n; ++i) {
    int column;
    if (z <= 8) {
      column = i % z;
      if (column == 0 && i > 0) row = 2 * (i / z);
    } else {
      column = i % (z / 2);
      if (column == 0 && i > 0) ++row;
    }
    const bool first = n <= 2 || row < n;
    const int tableRow = first ? row : row % n;
    if (tableRow >= kTableRows || column >= kTableColumns) continue;
    sum += first ? r.zoneTable[tableRow][column] : r.zoneTable2[tableRow][column];
  }
  return sum * r.blockStride;
}

int64_t DataCapacitySectors(CapacityRule rule, const DeviceRecord& r) {
  // Read as signed 16-bit, so a stored value above 0x7FFF turns negative.
  const int64_t u = static_cast<int16_t>(r.usableBlocksPerZone);
  const uint8_t code = r.chipCode;
  switch (rule) {
    case CapacityRule::kQd426And421:
      if (code == 0x10) {
        // Code 0x10 caps usable blocks at 1000, and a flash type whose low nibble is 0x0E loses 8
        // more per zone.
        const int64_t limited = std::min<int64_t>(u, 1000);
        return (r.flashType & 0x0F) == 0x0E ? Uniform(limited - 8, r) : Uniform(limited, r);
      }
      if (FlowFamilyOf(code) == FAMILY_421) {
        // 1016 and above use the zone table, while 1001 to 1015 give no capacity.
        if (u >= 1016) return ZoneTableSum(r);
        if (u > 1000) return 0;
        if (IsPlaneFlashType(r.flashType))
          return int64_t{r.blockStride} * r.logicalBlocksPerZone * r.chipCount * r.zonesPerChip;
        return (r.flashFlags & 0x40) ? HalfZoneSum(r) : Uniform(u, r);
      }
      if (RecordFamilyOf(code) == FAMILY_426) return Uniform(std::min<int64_t>(u, 1000), r);
      return 0;
    case CapacityRule::kQd427:
      if (RecordFamilyOf(code) != FAMILY_427) return 0;
      if (u >= 1016) return ZoneTableSum(r);
      return u > 1000 ? 0 : Uniform(u, r);
    case CapacityRule::kJqmUfd:
      if (RecordFamilyOf(code) != FAMILY_JQMUFD || u > 1000) return 0;
      return (r.flashFlags & 0x40) ? HalfZoneSum(r) : Uniform(u, r);
  }
  return 0;
}

}  // namespace trevik
