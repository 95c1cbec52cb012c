#pragma once
// Byte layouts of the replies that callers interpret field by field.
#include <cstddef>
#include <cstdint>

#include "devlink/commands/byte_order.h"

namespace trevik {

// Bits of the FlashConfig attribute flags (DeviceRecord::flashFlags).
enum FlashFlag : uint8_t {
  FLASH_SMALL_PAGE = 0x04,
  FLASH_LARGE_PAGE = 0x08,
  FLASH_MARK_IN_LAST_PAGE = 0x10,  // bad-block mark in the block's last page
  FLASH_PAGE_4K = 0x20,
  FLASH_HALF_SIZE_ZONES = 0x40,
  FLASH_TWO_HALF_BLOCKS = 0x80,  // two half-blocks per block
};

// Sectors of the disk from a READ CAPACITY reply: its last LBA, plus one.
inline uint64_t CapacitySectors(const uint8_t* reply) { return uint64_t{LoadBE32(reply)} + 1; }

// The 12-byte reply of ReadFlashConfig. Multi-byte fields are big-endian.
struct FlashConfig {
  uint8_t flashType;  // high nibble maker or kind, low nibble density; 0 = no flash
  uint8_t flags;      // FlashFlag bits
  uint8_t pagesPerBlock;
  uint8_t blocksPerZoneBE[2];
  uint8_t zonesPerChip;
  uint8_t chipCount;
  uint8_t blockStrideBE[2];  // page addresses per block
  uint8_t logicalBlocksPerZoneBE[2];
  uint8_t reserved;

  uint16_t BlocksPerZone() const { return LoadBE16(blocksPerZoneBE); }
  uint16_t BlockStride() const { return LoadBE16(blockStrideBE); }
  uint16_t LogicalBlocksPerZone() const { return LoadBE16(logicalBlocksPerZoneBE); }
};
static_assert(sizeof(FlashConfig) == 12);
static_assert(offsetof(FlashConfig, blocksPerZoneBE) == 3);
static_assert(offsetof(FlashConfig, zonesPerChip) == 5);
static_assert(offsetof(FlashConfig, blockStrideBE) == 7);
static_assert(offsetof(FlashConfig, logicalBlocksPerZoneBE) == 9);

// The 16-byte reply of EraseBlockRange and CheckBlockRange: the bad blocks of
// a range of at most 64 blocks.
struct RangeResult {
  uint8_t badCount;
  uint8_t bitmap[8];  // bit j of byte k = block 8k + j of the range is bad
  uint8_t unused[7];

  // The bitmap as one word: block j of the range at bit j.
  uint64_t BadMask() const {
    uint64_t mask = 0;
    for (int k = 7; k >= 0; --k) mask = mask << 8 | bitmap[k];
    return mask;
  }
  bool IsBad(unsigned block) const { return block < 64 && (bitmap[block / 8] >> (block % 8)) & 1u; }
};
static_assert(sizeof(RangeResult) == 16);
static_assert(offsetof(RangeResult, bitmap) == 1);

}  // namespace trevik
