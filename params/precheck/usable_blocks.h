#pragma once
#include <cstdint>
#include <optional>

#include "devlink/device_record.h"

namespace trevik {

// The usable flash blocks N of a disk of `family` (QD426: logical blocks per
// zone x chips x zones, or the usable blocks per zone of its info block when
// fewer; the others from the usable-block count per zone and
// the zone tables), counted in 64 bits. nullopt when the geometry would
// index the zone tables beyond their 4 chips x 8 zones.
std::optional<uint64_t> UsableBlocks(const DeviceRecord& disk, ChipFamily family);

}  // namespace trevik
