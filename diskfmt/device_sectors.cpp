/*
 * Moves the record's sectors with the controller's sector commands. The lba and count are turned
 * into command units (the record's sector, or 512 bytes with vendor commands) and sent in chunks
 * of at most kMaxUnitsPerCommand units.
 */
#include "diskfmt/device_sectors.h"

#include <algorithm>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"

namespace trevik {
namespace {

constexpr uint32_t kVendorUnit = 512;
constexpr uint32_t kMaxUnitsPerCommand = 128;  // one command describes at most 255 units

}  // namespace

DeviceRecordSectorDevice::DeviceRecordSectorDevice(DeviceRecord& record, bool vendorCommands)
    : record_(record), vendor_(vendorCommands) {}

uint32_t DeviceRecordSectorDevice::SectorSize() const { return record_.sectorSize; }

uint64_t DeviceRecordSectorDevice::SectorCount() const { return record_.capacity; }

bool DeviceRecordSectorDevice::Read(uint64_t lba, uint32_t count, void* buffer) {
  return Transfer(false, lba, count, static_cast<uint8_t*>(buffer));
}

bool DeviceRecordSectorDevice::Write(uint64_t lba, uint32_t count, const void* buffer) {
  return Transfer(true, lba, count, const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)));
}

bool DeviceRecordSectorDevice::Transfer(bool write, uint64_t lba, uint32_t count, uint8_t* buffer) {
  const uint32_t sectorSize = record_.sectorSize;
  // A zero sector size, or a vendor transfer whose sector is not a whole number of 512-byte units,
  // fails before any command is sent.
  if (sectorSize == 0 || (vendor_ && sectorSize % kVendorUnit != 0)) return false;
  const uint32_t unit = vendor_ ? kVendorUnit : sectorSize;
  // For example, 2048-byte sectors with vendor commands: lba 10 becomes unit 40, and count 3
  // becomes 12 units, sent as one command.
  uint64_t address = lba * (sectorSize / unit);
  uint64_t units = uint64_t{count} * (sectorSize / unit);
  while (units > 0) {
    const auto n = static_cast<uint16_t>(std::min<uint64_t>(units, kMaxUnitsPerCommand));
    // Command addresses are 32-bit. A chunk reaching past 0xFFFFFFFF fails after the earlier
    // chunks have already moved.
    if (address + n > 0xFFFFFFFFull) return false;
    const auto at = static_cast<uint32_t>(address);
    int ok;
    if (vendor_)
      ok = write ? VendorWriteSectors(at, n, buffer, &record_)
                 : VendorReadSectors(at, n, buffer, 0, &record_);
    else
      ok = write ? WriteSectors(at, n, buffer, &record_) : ReadSectors(at, n, buffer, 0, &record_);
    if (!ok) return false;
    address += n;
    units -= n;
    buffer += size_t{n} * unit;
  }
  return true;
}

}  // namespace trevik
