#pragma once
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// Fills a 64 KB buffer with test pattern `index` (its low byte counts):
// 0 and 5 all 0xFF, 1 a 16-byte unit repeated (chosen by the disk's block
// stride and flashFlags bit 4), 2 all 0xAA, 3 all 0xCC, 4 all 0x00; other
// indexes leave the buffer as it is.
void FillTestPattern(uint8_t* buffer, unsigned index, const DeviceRecord& record);

// Patterns 0 to 5 are the six of the restore block test.
inline constexpr unsigned kRestorePatternCount = 6;

}  // namespace trevik
