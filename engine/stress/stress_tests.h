#pragma once

namespace trevik {

struct DeviceRecord;

// The Stress step (phase 243): writes test data over the share RW of the
// logical area, reads it back and compares; a mismatch sets DEVERR_STRESS
// and, where the test can tell, the failing chip in failedChipMask.
void RunStressTest(DeviceRecord& record);        // chip codes 0x8X and 0x1X
void RunStressTest427(DeviceRecord& record);     // 0x2X
void RunStressTestJQMUFD(DeviceRecord& record);  // 0x7X

// The data test of Quick Test: sectors 0 to 2047, each chunk saved, tested
// and written back, so the disk keeps its contents.
void RunQuickStress(DeviceRecord& record);

}  // namespace trevik
