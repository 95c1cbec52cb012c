#pragma once
// The range-map readers: the controller reports the bad blocks of 64 blocks
// per command, chip by chip, and the replies fill badBlockMap word by word.
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// A geometry the readers can walk: blocks per chip a non-zero multiple of 64,
// a plane count, and a map large enough. Otherwise DEVERR_BAD_BLOCKS.
bool RequireRangeGeometry(DeviceRecord& record);

// Each reader is true when every range was read; false when a command
// failed or the stop flag kept ranges unread (the map then holds only the
// ranges read, and nothing may be judged on it).
// ScanBlockRange (unless `suppressScan`), then CheckBlockRange: reads the map
// without erasing.
bool ReadControllerBadBlockMap(DeviceRecord& record, bool suppressScan);
// ScanBlockRange (unless `suppressScan`), then EraseBlockRange.
bool EraseAndReadBadBlockMap(DeviceRecord& record, bool suppressScan);
// EraseBlockRange only.
bool EraseAndReadBadBlockMapNoScan(DeviceRecord& record);

// The largest bad count of one plane of one chip, from the map.
uint32_t WorstPlaneBadCount(const DeviceRecord& record);

}  // namespace trevik
