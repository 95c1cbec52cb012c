// Vendor commands to the controller: its own scans, block ranges, registers,
// status bytes and indicators.
#include "devlink/commands/command_request.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"

namespace trevik {

using namespace command;

// Starts the controller's own scan with no data. DataIn stays 1, NoData's default.
int StartBadBlockScan(DeviceRecord* record) { return Send(NoData({0xFD, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}), record); }

// Same block as StartBadBlockScan except byte 2, which is 0x01.
int StartBadBlockScanMode1(DeviceRecord* record) {
  return Send(NoData({0xFD, 0x06, 0x01, 0, 0, 0, 0, 0, 0, 0}), record);
}

// The scan, erase and check forms share op2 0x06 and differ only by sub (0x00, 0x04, 0x05). Only
// the scan reads a single byte.
int ScanBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record) {
  return Send(Ranged(0x06, 0x00, chip, page, count, 0, 0, buffer, 1), record);
}

int EraseBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record) {
  return Send(Ranged(0x06, 0x04, chip, page, count, 0, 0, buffer, sizeof(RangeResult)), record);
}

int CheckBlockRange(void* buffer, uint8_t chip, uint8_t count, uint32_t page, DeviceRecord* record) {
  return Send(Ranged(0x06, 0x05, chip, page, count, 0, 0, buffer, sizeof(RangeResult)), record);
}

// Not the Ranged form: c is byte 3, w is little-endian in bytes 4-5, then x, y and z.
int RestoreBlockRange(void* buffer, uint8_t c, uint8_t z, uint8_t x, uint8_t y, uint16_t w, DeviceRecord* record) {
  return Send(In({0xFD, 0x0A, 0, c, uint8_t(w), uint8_t(w >> 8), x, y, z, 0}, buffer, 1), record);
}

// The only range command here that fills the b and d bytes.
int RestoreBlockRange4(void* buffer, uint8_t chip, uint8_t n, uint32_t page, uint8_t b, uint8_t d,
                       DeviceRecord* record) {
  return Send(Ranged(0x0A, 0x04, chip, page, n, b, d, buffer, 1), record);
}

// Bank goes in byte 2 and the address big-endian in bytes 3-4.
int ReadRegister(uint16_t address, uint8_t bank, void* buffer, DeviceRecord* record) {
  return Send(In({0xFD, 0, bank, uint8_t(address >> 8), uint8_t(address), 0, 0, 0, 0, 0}, buffer, 1), record);
}

// ReadRegister's block with the value in byte 5 and no data.
int WriteRegister(uint16_t address, uint8_t bank, uint8_t value, DeviceRecord* record) {
  return Send(NoData({0xFD, 0, bank, uint8_t(address >> 8), uint8_t(address), value, 0, 0, 0, 0}), record);
}

int ReadStatusByte(uint8_t selector, void* buffer, DeviceRecord* record) {
  return Send(In({0xFD, 0x09, selector, 0, 0, 0, 0, 0, 0, 0}, buffer, 1), record);
}

// A 6-byte block. ResultOnly lets a failure return 0 without adding DEVERR_COMMAND.
int ReadClearArea(void* buffer, DeviceRecord* record) {
  return Send(In({0xFD, 0x0C, 0, 0, 0, 0}, buffer, 8), record, OnFailure::ResultOnly);
}

// The value sits in byte 8. Failures set no error bit.
int SendVendorF1(uint8_t value, DeviceRecord* record) {
  return Send(NoData({0xF1, 0, 0, 0, 0, 0, 0, 0, value, 0}), record, OnFailure::ResultOnly);
}

// For example, STATUS_SHOW with STATUS_FAILED sends FD 01 00 00 00 00 00 00 02 00.
int SendDeviceStatus(uint8_t sub, uint8_t value, DeviceRecord* record) {
  return Send(NoData({0xFD, sub, 0, 0, 0, 0, 0, 0, value, 0}), record);
}

}  // namespace trevik
