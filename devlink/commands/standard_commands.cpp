// Standard SCSI commands: inquiry, capacity, logical sectors, readiness and
// mode sense.
#include "devlink/commands/command_request.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"

namespace trevik {

using namespace command;

// Byte 4, 0x50, is the allocation length matching the 80-byte transfer.
int SendInquiry(void* buffer, DeviceRecord* record) {
  return Send(In({0x12, 0, 0, 0, 0x50, 0}, buffer, 80), record);
}

// A 10-byte block with an 80-byte transfer. CapacitySectors reads the last LBA from bytes 0-3.
int ReadCapacity(void* buffer, DeviceRecord* record) {
  return Send(In({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, buffer, 80), record);
}

// While sectorSize is 0, SendUnits refuses any non-zero count.
int ReadSectors(uint32_t lba, uint16_t count, void* buffer, int, DeviceRecord* record) {
  return SendUnits(0x28, 0, lba, count, 0, 1, buffer, record->sectorSize, record);
}

int WriteSectors(uint32_t lba, uint16_t count, const void* buffer, DeviceRecord* record) {
  return SendUnits(0x2A, 0, lba, count, 0, 0, buffer, record->sectorSize, record);
}

// Op 0 with no data. ResultOnly means a disk that is not ready adds no error.
int TestUnitReady(DeviceRecord* record) {
  return Send(NoData({0, 0, 0, 0, 0, 0}), record, OnFailure::ResultOnly);
}

void RequestSense(void* buffer, DeviceRecord* record) { Send(In({0x03, 0, 0, 0, 0, 0}, buffer, 18), record); }

uint8_t ReadWriteProtect(void* buffer, DeviceRecord* record) {
  Send(In({0x1A, 0, 0x02, 0, 0, 0}, buffer, 8), record);
  // Read even when the send failed, so this is whatever the buffer already held.
  return static_cast<const uint8_t*>(buffer)[2];
}

int ReadL2PTable(void* buffer, DeviceRecord* record) {
  return Send(In({0x29, 0, 0, 0, 0, 0}, buffer, 4096), record);
}

}  // namespace trevik
