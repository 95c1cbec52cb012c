#pragma once

namespace trevik {

struct DeviceRecord;

// First step of the QD421 flow: refuses the disk with DEVERR_PRECHECK when
// the controller reports a non-zero status byte; clears two registers.
void PreCheck421(DeviceRecord& record);

// The ClearBlk step (phase 254): writes 0xFF over the area of sectors the
// controller names and requires every byte to read back as 0xFF, else
// DEVERR_CLEAR_BLK.
void ClearBlocks421(DeviceRecord& record);  // chip codes 0x16-0x19, 0x1B-0x1F
void ClearBlocks427(DeviceRecord& record);  // every QD427 chip code

}  // namespace trevik
