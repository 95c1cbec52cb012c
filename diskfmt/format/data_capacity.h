#pragma once
// The data capacity D of a disk in sectors, from its flash geometry: the
// size the partition plan's areas are laid out in.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// The capacity rule of each format step.
enum class CapacityRule : uint8_t {
  kQd426And421,  // FormatFatVolume: chip codes 0x10 to 0x1F and 0x80 to 0x8F
  kQd427,        // FormatFatVolume427: chip codes 0x20 to 0x2F
  kJqmUfd,       // FormatFatVolumeJQMUFD: chip codes 0x70 to 0x7F
};

int64_t DataCapacitySectors(CapacityRule rule, const DeviceRecord& record);

// Sum of B * zoneTable over the zones of half-size zone flash (two table
// rows per chip).
int64_t HalfZoneSum(const DeviceRecord& record);

}  // namespace trevik
