#pragma once
// The partition plan values a QD427 disk keeps in its info block (page 0 of
// flash blocks 0 and 1), read by its format and copy steps.
#include <cstdint>
#include <optional>

#include "diskfmt/format/area_plan.h"

namespace trevik {

struct DeviceRecord;

// A copy counts when the 8-bit sums of bytes 0-63 and 64-127 are 0, the
// 16-bit sum of bytes 0-127 equals the big-endian u16 at 128 and "mark"
// stands at 57 and 121.
bool IsValidInfoBlockCopy(const uint8_t* page, uint32_t pageBytes);

// I1 (bytes 38-39), I2 (40-41), I3 (266-267), little-endian.
InfoPlanValues InfoPlanValuesOf(const uint8_t* page);

// Reads copy 0, and copy 1 when copy 0 is not valid, from the pages the
// info-block writer uses (0 and blockStride; half of it on QD427 half-block
// flash). Nothing when neither copy is valid or a read fails (the read has
// then added DEVERR_COMMAND); no read is sent while the stop flag is set.
std::optional<InfoPlanValues> ReadInfoPlanValues427(DeviceRecord& record);

}  // namespace trevik
