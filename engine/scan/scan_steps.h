#pragma once
// The bad-block scans of the four flows and the Scan Block body. Each takes
// the disk's record and reports only through it.

namespace trevik {

struct DeviceRecord;

// QD426 flow (chip codes 0x80-0x8F and 0x10): the host's own scan.
void CheckBadBlocks426(DeviceRecord& record);
// QD421 flow: the downgrade-flash scan (flash flag bit 6 with DGSupprt '1').
void CheckBadBlocks421(DeviceRecord& record);
// QD426 and QD421 flows: the second scan, by flash type, flags and chip code.
void CheckBadBlocks(DeviceRecord& record);
// QD427 and JQM-UFD flows.
void CheckBadBlocks427(DeviceRecord& record);
void CheckBadBlocksJQMUFD(DeviceRecord& record);

// "Scan Block": rebuilds the bad-block picture without changing the flash
// (no mark, erase or write) and ends the job itself.
void RunScanBlock(DeviceRecord& record);

}  // namespace trevik
