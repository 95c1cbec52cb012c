#pragma once

namespace trevik {

struct DeviceRecord;

// InitErase (phase 240, when the family's InitialErase switch is '1') and
// Erase (phase 244, when its DiskErase switch is '1'). They erase the flash
// and mark bad on the device the blocks whose erase fails or that carry a
// bad mark; the record's bad-block map is left alone.
// InitEraseBlocks and EraseAllBlocks serve chip codes 0x8X (QD426 switches)
// and 0x1X (QD421 switches, chip code 0x10 included).
void InitEraseBlocks(DeviceRecord& record);
void EraseAllBlocks(DeviceRecord& record);
void InitEraseBlocks427(DeviceRecord& record);
void EraseAllBlocks427(DeviceRecord& record);
void InitEraseBlocksJQMUFD(DeviceRecord& record);
void EraseAllBlocksJQMUFD(DeviceRecord& record);

}  // namespace trevik
