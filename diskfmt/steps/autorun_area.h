#pragma once
// Where a disk's Autorun area lies: from partitionBound1 x blockStride to
// the end of the disk's layout (LayoutSectors), or, on a QD421 disk whose area also holds a FAT volume,
// to the start of that volume in the second half of the area.
#include <cstdint>
#include <optional>

#include "diskfmt/steps/image_writer.h"

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;

// Whether the QD421 Format step put a FAT volume into the second half of
// the Autorun area.
bool HasAutorunHalf(uint8_t chipCode, const DeviceParamRecord& params);

// The base of that volume, b1 x B + (D - b1 x B) / 2; nothing when the area
// is empty.
std::optional<uint64_t> AutorunHalfBase(const DeviceRecord& record);

// Whether partitionBound1 gives the Autorun area a first block (it is
// neither 0 nor 0xFFFF); without one the image writer refuses the image.
bool AutorunAreaBounded(const DeviceRecord& record);

// The sectors the CD image may take; nothing when partitionBound1 is 0 or
// 0xFFFF or the area is empty.
std::optional<ImageArea> AutorunImageArea(const DeviceRecord& record, const DeviceParamRecord& params);

}  // namespace trevik
