#pragma once

namespace trevik {

struct DeviceRecord;

// "LED Test": reads 64 KB from block 2 twice every 100 ms, so the disk's
// activity light blinks, until the stop flag is set; then runState 255.
void RunLedTest(DeviceRecord& record);

// "Quick Test": the info-block check, the disk-format check and the data
// test of sectors 0 to 2047, each guarded by the stop flag only.
void RunQuickTest(DeviceRecord& record);

}  // namespace trevik
