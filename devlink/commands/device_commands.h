#pragma once
// The standard and vendor SCSI command set: one function per command. Each
// builds its command block, sends it through SendScsiCommand and reports the
// outcome. Unless noted, a wrapper returns 1 when the command completed and 0
// when it failed, and a failure adds DEVERR_COMMAND to the record.
//
// Counts: only the low byte of a count goes into the block, so one command
// moves at most 255 units; the data length is the count times the unit
// (sectorSize for sector commands, 512 for vendor sector commands, pageSize
// for page commands). A count above 255, or a unit size of 0 with a non-zero
// count, cannot be described to the disk: such a call sends nothing, adds
// DEVERR_COMMAND and returns 0.
//
// The read forms of the sector and page commands take a fourth argument that
// callers pass as 0 and that the command does not use.
#include <cstddef>
#include <cstdint>

#include "devlink/commands/command_replies.h"

namespace trevik {

struct DeviceRecord;

// Standard commands.
int SendInquiry(void* buffer, DeviceRecord* record);   // 80 bytes
int ReadCapacity(void* buffer, DeviceRecord* record);  // 80 bytes requested
int ReadSectors(uint32_t lba, uint16_t count, void* buffer, int unused, DeviceRecord* record);
int WriteSectors(uint32_t lba, uint16_t count, const void* buffer, DeviceRecord* record);
// 1 = ready; 0 = not ready or failed. Never sets an error bit.
int TestUnitReady(DeviceRecord* record);
void RequestSense(void* buffer, DeviceRecord* record);  // 18 bytes
// MODE SENSE device-specific byte (buffer byte 2; 0x80 = write protected),
// returned also after a failure, so callers clear the 8-byte buffer first.
uint8_t ReadWriteProtect(void* buffer, DeviceRecord* record);
// The logical-to-physical table (2048 big-endian u16) of the zone that the
// last sector read addressed.
int ReadL2PTable(void* buffer, DeviceRecord* record);  // 4096 bytes

// Flash configuration and vendor sector access.
int ReadFlashConfig(void* buffer, DeviceRecord* record);  // FlashConfig, 12 bytes
int ReloadFlashConfig(DeviceRecord* record);
int VendorReadSectors(uint32_t lba, uint16_t count, void* buffer, int unused, DeviceRecord* record);
int VendorWriteSectors(uint32_t lba, uint16_t count, const void* buffer, DeviceRecord* record);

// Flash pages and blocks (page addresses: block b starts at b x blockStride).
int ReadPages(uint32_t page, uint16_t count, void* buffer, int unused, DeviceRecord* record);
int WritePages(uint32_t page, uint16_t count, const void* buffer, DeviceRecord* record);
// Writes info pages; the disk then tags their spare bytes 0-5 with 6C 6C C6 C6 FF FF.
int WriteInfoPages(uint32_t page, uint16_t count, const void* buffer, DeviceRecord* record);
int ReadSpareArea(uint32_t page, void* buffer, DeviceRecord* record);  // 16 bytes
int MarkBadBlock(uint32_t page, uint8_t count, DeviceRecord* record);
// One status byte into buffer; non-zero = the erase failed.
int EraseBlock(uint32_t page, void* buffer, DeviceRecord* record);
// Ends a block-level pass. Always returns 0: only the error bit tells a failure.
int EndBlockPass(void* buffer, DeviceRecord* record);

// Controller scans and block ranges (chip c, count n of at most 64 blocks,
// 24-bit page address).
int StartBadBlockScan(DeviceRecord* record);
int StartBadBlockScanMode1(DeviceRecord* record);
int ScanBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record);   // 1 byte
int EraseBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record);  // RangeResult
int CheckBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record);  // RangeResult
int RestoreBlockRange(void* buffer, uint8_t c, uint8_t z, uint8_t x, uint8_t y, uint16_t w,
                      DeviceRecord* record);  // 1 byte
int RestoreBlockRange4(void* buffer, uint8_t chip, uint8_t n, uint32_t page, uint8_t b, uint8_t d,
                       DeviceRecord* record);  // 1 byte

// Controller registers, status and indicators.
int ReadRegister(uint16_t address, uint8_t bank, void* buffer, DeviceRecord* record);  // 1 byte
int WriteRegister(uint16_t address, uint8_t bank, uint8_t value, DeviceRecord* record);
int ReadStatusByte(uint8_t selector, void* buffer, DeviceRecord* record);  // 1 byte
// Two little-endian u32: first sector and size of the area ClearBlk overwrites.
// Never sets an error bit.
int ReadClearArea(void* buffer, DeviceRecord* record);  // 8 bytes
// Never sets an error bit.
int SendVendorF1(uint8_t value, DeviceRecord* record);
// The status indicator of a disk: sub-command STATUS_JOB_STARTS (value 0)
// announces a job, sub-command STATUS_SHOW with one of the values below
// tells the disk its state.
enum DeviceStatusSub : uint8_t {
  STATUS_SHOW = 1,
  STATUS_JOB_STARTS = 4,
};
enum DeviceStatusValue : uint8_t {
  STATUS_NOT_COMPLETE = 0,
  STATUS_READY_OR_PASSED = 1,
  STATUS_FAILED = 2,
  STATUS_CHECK_ERROR = 3,
};
int SendDeviceStatus(uint8_t sub, uint8_t value, DeviceRecord* record);

// Fingerprint sensor of a hub disk (the record comes first).
int ReadSensorData(DeviceRecord* record, void* buffer, uint8_t count);  // count x 512 bytes
int SetSensorRegisters(DeviceRecord* record, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e);

}  // namespace trevik
