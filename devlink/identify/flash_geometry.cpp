#include "devlink/identify/flash_geometry.h"

#include "devlink/device_record.h"

namespace trevik {

namespace {

constexpr uint8_t kSmallPage = 0x04;
constexpr uint8_t kLargePage = 0x08;
constexpr uint8_t kMarkInLastPage = 0x10;
constexpr uint8_t kPage4K = 0x20;
constexpr uint8_t kTwoHalfBlocks = 0x80;

bool IsPlaneType(uint16_t flashType) { return (flashType & 0xF0) == 0x70; }

// Planes and blocks per plane of the multi-plane types, by density nibble.
struct PlaneLayout {
  uint8_t planes;
  uint32_t blocksPerPlane;
};

PlaneLayout PlaneLayoutOf(uint16_t flashType) {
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
  if (f & kLargePage) {
    if (f & (kMarkInLastPage | kTwoHalfBlocks)) return (f & kPage4K) ? 4096 : 2048;
    if (IsPlaneType(flashType)) {
      uint16_t stride4K = Stride4KOfPlaneType(flashType);
      if (stride4K == 0) return 0;
      return s == stride4K ? 4096 : 2048;
    }
    if (s == 512 || s == 64) return (f & kPage4K) ? 4096 : 2048;
    return 2048;
  }
  if (f & kSmallPage) {
    if (f & kMarkInLastPage) return (f & kPage4K) ? 1024 : 512;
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
  if (record->flashType == 0) return;

  const uint32_t chips = record->chipCount;
  if (IsPlaneType(record->flashType)) {
    PlaneLayout layout = PlaneLayoutOf(record->flashType);
    record->planes = layout.planes;
    record->totalBlocks = layout.planes * layout.blocksPerPlane * chips;
  } else {
    record->totalBlocks = uint32_t{record->zonesPerChip} * record->blocksPerZone * chips;
  }
  record->capacity = uint32_t{record->zonesPerChip} * record->blockStride * record->logicalBlocksPerZone * chips;
  record->flashFlags = config.flags;
  record->pageSize = PageSizeOf(record->flashType, record->flashFlags, record->blockStride);
}

}  // namespace trevik
