#pragma once
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// The parts of the flash geometry a body relies on. Each body names its
// needs and checks them once before it sends a command, so a disk that
// reports a geometry the program cannot work with ends the job with an
// error instead of dividing by zero or writing past a table.
enum GeometryNeed : unsigned {
  kNeedSectors = 1,  // sectorSize 512 to 65536, a multiple of 512
  kNeedPages = 2,    // pageSize 512 to 65536, a multiple of 512
  kNeedBlocks = 4,   // blockStride > 0, 1 <= pagesPerBlock <= blockStride, totalBlocks within the map
  kNeedChips = 8,    // chipCount 1 to 4 (the zone tables have four rows)
  kNeedZones = 16,   // zonesPerChip > 0, blocksPerZone >= 2 (zones are counted in halves)
};

bool GeometryUsable(const DeviceRecord& record, unsigned needs);

// Checks the needs; when they are not met refuses the disk (RefuseGeometry)
// and returns false.
bool RequireGeometry(DeviceRecord& record, unsigned needs);

// Refuses the disk for its geometry: DEVERR_BAD_BLOCKS (no usable layout,
// code "0x44") and geometryRefused. A disk refused for its geometry gets
// only its refusal: the dispatcher runs no further step on it, not even the
// steps a flow always runs (engine/dispatch/dispatcher.cpp).
void RefuseGeometry(DeviceRecord& record);

}  // namespace trevik
