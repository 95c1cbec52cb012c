#pragma once
#include <cstdint>

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// Flash of the multi-plane kinds: low byte of the flash type 0x70 to 0x7F.
inline bool IsMultiPlaneFlash(const DeviceRecord& record) { return (record.flashType & 0xF0) == 0x70; }

// Low nibble of the flash type 0xE: the special density that several steps
// leave alone.
inline bool IsDensityE(const DeviceRecord& record) { return (record.flashType & 0x0F) == 0x0E; }

inline uint8_t ChipNibble(const DeviceRecord& record) { return record.chipCode >> 4; }

// The page that carries a block's bad mark: its last page when flashFlags
// bit 4 says so, else its first.
inline uint32_t MarkPage(const DeviceRecord& record, uint32_t blockStart) {
  return (record.flashFlags & 0x10) ? blockStart + record.pagesPerBlock - 1 : blockStart;
}

// A spare area without a bad mark: byte 4 is 0xFF or 0x01 and byte 5 is 0xFF.
inline bool IsGoodSpare(const uint8_t* spare) { return (spare[4] == 0xFF || spare[4] == 0x01) && spare[5] == 0xFF; }

// A switch of a parameter record that is on.
inline bool SwitchOn(char option) { return OptionValue(option) == '1'; }

}  // namespace trevik
