#include "engine/stress/stress_area.h"

#include <algorithm>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/info_block/zone_layout.h"
#include "engine/common/flash_rules.h"

namespace trevik {

namespace {

constexpr int kTableRows = 4;
constexpr int kTableColumns = 8;

uint32_t Clamp(int64_t sectors) { return static_cast<uint32_t>(std::clamp<int64_t>(sectors, 0, UINT32_MAX)); }

int64_t Entry(const uint16_t (&table)[4][8], int row, int column) {
  return static_cast<int16_t>(table[row][column]);
}

int64_t UniformZones(const DeviceRecord& record, int64_t blocksPerZone) {
  return blocksPerZone * record.chipCount * record.zonesPerChip * record.blockStride;
}

// Each chip's logical part holds `blocksPerZone` usable blocks in each of
// its zones, so chip k starts after k such parts: a start taken from the
// physical zone size would lie past the end of a disk whose zones offer
// fewer blocks than they have.
void UniformChipStarts(const DeviceRecord& record, int64_t blocksPerZone, StressArea& area) {
  for (int k = 0; k < 8; ++k)
    area.chipStart[k] = Clamp(int64_t{k} * blocksPerZone * record.zonesPerChip * record.blockStride);
}

// Sum of the first table over the chips and zones, chip by chip; each chip
// starts where the ones before it end.
StressArea ZoneTableSum(const DeviceRecord& record) {
  StressArea area;
  if (record.chipCount > kTableRows || record.zonesPerChip > kTableColumns) {
    area.usable = false;
    return area;
  }
  int64_t sum = 0;
  for (int c = 0; c < record.chipCount; ++c) {
    area.chipStart[c] = Clamp(sum);
    for (int z = 0; z < record.zonesPerChip; ++z) sum += Entry(record.zoneTable, c, z) * record.blockStride;
  }
  area.sectors = Clamp(sum);
  return area;
}

// Half-size zones: the tables hold the doubled layout identification reads
// and the scans write (each chip owns two rows; rows beyond the first table
// come from the second). Each chip's part starts after the zones of the
// chips before it.
StressArea HalfSizeZoneSum(const DeviceRecord& record) {
  StressArea area;
  std::vector<ZoneSlot> slots;
  const int zones = record.zonesPerChip;
  if (zones == 0 || !ZoneSlots(record.zonesPerChip, record.chipCount, true, &slots)) {
    area.usable = false;
    return area;
  }
  int64_t sum = 0;
  for (size_t j = 0; j < slots.size(); ++j) {
    if (j % zones == 0 && j / zones < area.chipStart.size()) area.chipStart[j / zones] = Clamp(sum);
    const ZoneSlot& slot = slots[j];
    sum += Entry(slot.table == 0 ? record.zoneTable : record.zoneTable2, slot.row, slot.column) * record.blockStride;
  }
  area.sectors = Clamp(sum);
  return area;
}

// The QD421-style rule shared by the three stress tests: 1016 or more
// usable blocks per zone take the zone tables, 1001 to 1015 leave no area,
// up to 1000 give uniform zones.
StressArea ByUsableBlocks(const DeviceRecord& record, bool halfSizeRule) {
  const int64_t usable = static_cast<int16_t>(record.usableBlocksPerZone);
  if (usable >= 1016) return ZoneTableSum(record);
  StressArea area;
  if (usable > 1000) return area;
  if (halfSizeRule && (record.flashFlags & FLASH_HALF_SIZE_ZONES)) return HalfSizeZoneSum(record);
  area.sectors = Clamp(UniformZones(record, usable));
  UniformChipStarts(record, usable, area);
  return area;
}

}  // namespace

StressArea StressAreaOf(const DeviceRecord& record) {
  if (FlowFamilyOf(record.chipCode) == FAMILY_426) {
    const int64_t offered = std::min<int64_t>(static_cast<int16_t>(record.usableBlocksPerZone), 1000);
    // Density 0xE on chip code 0x10 tests 8 blocks a zone fewer; its chips
    // still start where the blocks the disk offers put them.
    const int64_t tested = (record.chipCode == 0x10 && IsDensityE(record)) ? offered - 8 : offered;
    StressArea area;
    area.sectors = Clamp(UniformZones(record, tested));
    UniformChipStarts(record, offered, area);
    return area;
  }
  return ByUsableBlocks(record, true);
}

StressArea StressAreaOf427(const DeviceRecord& record) {
  StressArea area = ByUsableBlocks(record, false);
  area.chipStart = {};
  return area;
}

StressPasses StressPassesOf(const DeviceRecord& record, uint32_t areaSectors, int32_t rw, bool dummyWrite,
                            bool withChipPass) {
  StressPasses passes;
  passes.dummy = dummyWrite ? areaSectors / 10 : 0;
  rw = std::clamp(rw, 0, 100);
  if (rw != 0) {
    passes.main = areaSectors / 100 * static_cast<uint32_t>(rw);
  } else {
    passes.main = 512;
    if (withChipPass && record.chipCount > 1) passes.perChip = 256u * (record.chipCount - 1);
  }
  return passes;
}

}  // namespace trevik
