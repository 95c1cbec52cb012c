#pragma once
#include <cstdint>

#include "devlink/commands/command_replies.h"
#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// Low nibble of the flash type 0xE: the special density that several steps
// leave alone.
inline bool IsDensityE(const DeviceRecord& record) { return (record.flashType & 0x0F) == 0x0E; }

// The page that carries a block's bad mark: its last page when flashFlags
// bit 4 says so, else its first.
inline uint32_t MarkPage(const DeviceRecord& record, uint32_t blockStart) {
  return (record.flashFlags & FLASH_MARK_IN_LAST_PAGE) ? blockStart + record.pagesPerBlock - 1 : blockStart;
}

// The flash kind's two half-blocks per block.
inline bool HasHalfBlocks(const DeviceRecord& record) { return (record.flashFlags & FLASH_TWO_HALF_BLOCKS) != 0; }

// The last page of the block at `blockStart`.
inline uint32_t LastPage(const DeviceRecord& record, uint32_t blockStart) {
  return blockStart + record.pagesPerBlock - 1;
}

// A spare area without a bad mark: byte 4 is 0xFF or 0x01 and byte 5 is 0xFF.
inline bool IsGoodSpare(const uint8_t* spare) { return (spare[4] == 0xFF || spare[4] == 0x01) && spare[5] == 0xFF; }

// A switch of a parameter record that is on.
inline bool SwitchOn(char option) { return OptionValue(option) == '1'; }

}  // namespace trevik
