#pragma once
// The steps that write, update and check a disk's info block (and the
// page-4 page of QD427 disks). Each takes the disk's record and reports
// through it: DEVERR_INFO_WRITE for the writers, DEVERR_INFO_CHECK for the
// check, DEVERR_COMMAND when a device command failed.

namespace trevik {

struct DeviceRecord;

// A fresh block from the template after the bad-block scan erased blocks 0
// and 1 (QD426 and QD421, QD427, JQM-UFD). Sent whatever the stop flag holds,
// so the scan never leaves the disk without its block.
void WriteInitialUSBInfo(DeviceRecord& record);
void WriteInitialUSBInfo427(DeviceRecord& record);
void WriteInitialUSBInfoJQMUFD(DeviceRecord& record);

// "UpdateUSBInfo": the final block from the family's parameter record and
// the scan results, written into both copies; then the controller takes it.
void UpdateUSBInfo(DeviceRecord& record);  // QD426 and QD421 controllers
void UpdateUSBInfo427(DeviceRecord& record);
void UpdateUSBInfoJQMUFD(DeviceRecord& record);

// "CheckUSBInfo": reads the block back and takes the identity into the record.
void CheckUSBInfo(DeviceRecord& record);

// "UpdateUSBPage4Info" (QD427): writes the page-4 page of both copies; 1 when
// it was written well enough (both, or one with DGSupprt '1'), else 0.
int WriteUSBPage4Info(DeviceRecord& record);
// The last step of the QD427 flow: patches the hub options into page 4 and
// rewrites page 0 of both copies.
void UpdateUSBPage4Info(DeviceRecord& record);

}  // namespace trevik
