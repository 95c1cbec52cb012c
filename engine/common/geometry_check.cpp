/*
 * Decides whether a disk's reported geometry suits the steps that divide by it and index with it.
 * When it does not, the disk is marked refused. Bodies call RequireGeometry before their first
 * command, while GeometryUsable only checks.
 */
#include "engine/common/geometry_check.h"

#include "devlink/device_record.h"
#include "engine/common/step_buffer.h"

namespace trevik {

namespace {

// A transfer unit is a whole number of 512-byte sectors that fits one step buffer: 4096 passes,
// while 520 and 131072 fail.
bool TransferUnitUsable(uint32_t size) { return size >= 512 && size <= kChunkBytes && size % 512 == 0; }

}  // namespace

bool GeometryUsable(const DeviceRecord& record, unsigned needs) {
  // A page must always fit the step buffers, even where the body reads none.
  if (record.pageSize > kChunkBytes) return false;
  if ((needs & kNeedSectors) && !TransferUnitUsable(record.sectorSize)) return false;
  if ((needs & kNeedPages) && !TransferUnitUsable(record.pageSize)) return false;
  if (needs & kNeedBlocks) {
    if (record.blockStride == 0 || record.pagesPerBlock == 0 || record.pagesPerBlock > record.blockStride)
      return false;
    if (record.totalBlocks > kMaxMapBlocks) return false;
    // Rejects layouts whose sector numbers overflow 32 bits: a stride of 65536 times 65536 blocks
    // gives 2^32.
    if (uint64_t{record.blockStride} * record.totalBlocks > UINT32_MAX) return false;
  }
  if ((needs & kNeedChips) && (record.chipCount == 0 || record.chipCount > 4)) return false;
  if ((needs & kNeedZones) && (record.zonesPerChip == 0 || record.blocksPerZone < 2)) return false;
  return true;
}

bool RequireGeometry(DeviceRecord& record, unsigned needs) {
  if (GeometryUsable(record, needs)) return true;
  RefuseGeometry(record);
  return false;
}

void RefuseGeometry(DeviceRecord& record) {
  // The dispatcher runs no later step once this flag is set.
  record.geometryRefused = 1;
  record.AddError(DEVERR_BAD_BLOCKS);
}

}  // namespace trevik
