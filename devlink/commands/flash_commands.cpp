// Vendor commands on the flash itself: configuration, vendor sectors, pages,
// spare areas and blocks.
#include "devlink/commands/command_request.h"
#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"

namespace trevik {

using namespace command;

namespace {
// The unit of FD 0E and FD 0F, whatever the record's sectorSize.
constexpr uint32_t kVendorSectorSize = 512;
}  // namespace

int ReadFlashConfig(void* buffer, DeviceRecord* record) {
  return Send(In({0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, buffer, sizeof(FlashConfig)), record);
}

int ReloadFlashConfig(DeviceRecord* record) { return Send(NoData({0xFD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}), record); }

int VendorReadSectors(uint32_t lba, uint16_t count, void* buffer, int, DeviceRecord* record) {
  return SendUnits(0xFD, 0x0E, lba, count, 0, 1, buffer, kVendorSectorSize, record);
}

int VendorWriteSectors(uint32_t lba, uint16_t count, const void* buffer, DeviceRecord* record) {
  return SendUnits(0xFD, 0x0F, lba, count, 0, 0, buffer, kVendorSectorSize, record);
}

// The unit is record->pageSize, so while pageSize is 0 any non-zero count is refused.
int ReadPages(uint32_t page, uint16_t count, void* buffer, int, DeviceRecord* record) {
  return SendUnits(0xF8, 0, page, count, 0, 1, buffer, record->pageSize, record);
}

int WritePages(uint32_t page, uint16_t count, const void* buffer, DeviceRecord* record) {
  return SendUnits(0xFA, 0, page, count, 0, 0, buffer, record->pageSize, record);
}

// WritePages' op, but with sub 0x6C and last byte 0xC6 instead of 0.
int WriteInfoPages(uint32_t page, uint16_t count, const void* buffer, DeviceRecord* record) {
  return SendUnits(0xFA, 0x6C, page, count, 0xC6, 0, buffer, record->pageSize, record);
}

// The count byte stays 0. The 16 spare bytes are a fixed length.
int ReadSpareArea(uint32_t page, void* buffer, DeviceRecord* record) {
  return Send(Addressed(0xF9, 0, page, 0, 0, 1, buffer, 16), record);
}

// count goes in the count byte, yet no data moves.
int MarkBadBlock(uint32_t page, uint8_t count, DeviceRecord* record) {
  return Send(Addressed(0xFB, 0, page, count, 0, 0, nullptr, 0), record);
}

// Reads one status byte. The count byte stays 0.
int EraseBlock(uint32_t page, void* buffer, DeviceRecord* record) {
  return Send(Addressed(0xFE, 0, page, 0, 0, 1, buffer, 1), record);
}

// Transfer length 0 with DataIn 1. Send's result is dropped, so a failure shows only as
// DEVERR_COMMAND.
int EndBlockPass(void* buffer, DeviceRecord* record) {
  Send(Request({0xF7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, buffer, 0), record);
  return 0;
}

}  // namespace trevik
