#pragma once
// The flash geometry of a disk, taken from its FlashConfig reply.
#include <cstdint>

#include "devlink/commands/command_replies.h"

namespace trevik {

struct DeviceRecord;

// Bytes per flash page from the flash type, the attribute flags and the
// page addresses per block; 0 where the flags tell no page size.
uint32_t PageSizeOf(uint16_t flashType, uint8_t flashFlags, uint16_t blockStride);

// Copies the reply's fields into the record and derives totalBlocks, planes,
// the geometric capacity and pageSize from them.
void ApplyFlashConfig(const FlashConfig& config, DeviceRecord* record);

}  // namespace trevik
