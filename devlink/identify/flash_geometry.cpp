/*
 * Turns a FlashConfig reply into the geometry fields of a DeviceRecord. ApplyFlashConfig copies
 * the reply's counts. It then derives the total block count, from a per-density plane layout for
 * multi-plane types or from the zones otherwise, and the capacity. The page size comes last,
 * because PageSizeOf reads the flags and block stride just stored in the record.
 */
#include "devlink/identify/flash_geometry.h"

#include "devlink/device_record.h"

namespace trevik {

namespace {

// Planes and blocks per plane of the multi-plane types, by density nibble.
struct PlaneLayout {
  uint8_t planes;
  uint32_t blocksPerPlane;
};

PlaneLayout PlaneLayoutOf(uint16_t flashType) {
  // Only the low nibble picks the layout: type 0x74 gives 4 planes of 8192 blocks. An unlisted
  // nibble gives 0 planes, which makes totalBlocks 0.
  switch (flashType & 0x0F) {
    case 2: return {2, 4096};
    case 3: return {2, 8192};
    case 4: return {4, 8192};
    case 6: return {4, 16384};
    default: return {0, 0};
  }
}

// The stride at which a large-page multi-plane type has 4 KB pages; 0 for
// types whose page size the flags alone do not tell.
uint16_t Stride4KOfPlaneType(uint16_t flashType) {
  switch (flashType) {
    case 0x72:
    case 0x73: return 32;
    case 0x74: return 64;
    case 0x76: return 128;
    default: return 0;
  }
}

}  // namespace

uint32_t PageSizeOf(uint16_t flashType, uint8_t f, uint16_t s) {
  if (f & FLASH_LARGE_PAGE) {
    if (f & (FLASH_MARK_IN_LAST_PAGE | FLASH_TWO_HALF_BLOCKS)) return (f & FLASH_PAGE_4K) ? 4096 : 2048;
    if (IsPlaneFlashType(flashType)) {
      uint16_t stride4K = Stride4KOfPlaneType(flashType);
      // A multi-plane type missing from the stride table gets page size 0 rather than a guess.
      if (stride4K == 0) return 0;
      // Type 0x74 with stride 64 gives 4096; with stride 128 it gives 2048.
      return s == stride4K ? 4096 : 2048;
    }
    if (s == 512 || s == 64) return (f & FLASH_PAGE_4K) ? 4096 : 2048;
    return 2048;
  }
  if (f & FLASH_SMALL_PAGE) {
    if (f & FLASH_MARK_IN_LAST_PAGE) return (f & FLASH_PAGE_4K) ? 1024 : 512;
    return s == 64 ? 1024 : 512;
  }
  return 0;
}

void ApplyFlashConfig(const FlashConfig& config, DeviceRecord* record) {
  record->zonesPerChip = config.zonesPerChip;
  record->chipCount = config.chipCount;
  record->blocksPerZone = config.BlocksPerZone();
  record->logicalBlocksPerZone = config.LogicalBlocksPerZone();
  record->pagesPerBlock = config.pagesPerBlock;
  record->blockStride = config.BlockStride();
  record->flashType = config.flashType;
  // A zero flash type returns here and leaves planes, totalBlocks, capacity, flashFlags and
  // pageSize as they were. The caller treats that as the end of identification.
  if (record->flashType == 0) return;

  const uint32_t chips = record->chipCount;
  if (IsPlaneFlashType(record->flashType)) {
    PlaneLayout layout = PlaneLayoutOf(record->flashType);
    record->planes = layout.planes;
    record->totalBlocks = layout.planes * layout.blocksPerPlane * chips;
  } else {
    record->totalBlocks = uint32_t{record->zonesPerChip} * record->blocksPerZone * chips;
  }
  // The first factor is 32-bit unsigned, so the whole product is computed at that width. It counts
  // zones times logical blocks per zone times stride, for every chip.
  record->capacity = uint32_t{record->zonesPerChip} * record->blockStride * record->logicalBlocksPerZone * chips;
  record->flashFlags = config.flags;
  record->pageSize = PageSizeOf(record->flashType, record->flashFlags, record->blockStride);
}

}  // namespace trevik
