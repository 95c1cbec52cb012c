#pragma once
// The range-map readers: the controller reports the bad blocks of 64 blocks
// per command, chip by chip, and the replies fill badBlockMap word by word.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// A geometry the readers can walk: blocks per chip a non-zero multiple of 64,
// a plane count, and a map large enough. Otherwise DEVERR_BAD_BLOCKS.
bool RequireRangeGeometry(DeviceRecord& record);

// ScanBlockRange (unless `suppressScan`), then CheckBlockRange: reads the map
// without erasing.
void ReadControllerBadBlockMap(DeviceRecord& record, bool suppressScan);
// ScanBlockRange (unless `suppressScan`), then EraseBlockRange.
void EraseAndReadBadBlockMap(DeviceRecord& record, bool suppressScan);
// EraseBlockRange only.
void EraseAndReadBadBlockMapNoScan(DeviceRecord& record);

// The largest bad count of one plane of one chip, from the map.
uint32_t WorstPlaneBadCount(const DeviceRecord& record);

}  // namespace trevik
