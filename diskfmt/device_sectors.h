#pragma once
// The sectors of the disk behind a DeviceRecord, moved with the sector
// commands of its controller. Addresses and counts are in the record's
// sectorSize; the vendor sector commands count 512-byte units, so they are
// converted. A failed command has added DEVERR_COMMAND to the record.
#include <cstdint>

#include "diskfmt/sector_device.h"

namespace trevik {

struct DeviceRecord;

class DeviceRecordSectorDevice final : public SectorDevice {
 public:
  // vendorCommands: FD 0E / FD 0F instead of READ(10) / WRITE(10).
  DeviceRecordSectorDevice(DeviceRecord& record, bool vendorCommands);

  uint32_t SectorSize() const override;
  uint64_t SectorCount() const override;
  bool Read(uint64_t lba, uint32_t count, void* buffer) override;
  bool Write(uint64_t lba, uint32_t count, const void* buffer) override;

 private:
  bool Transfer(bool write, uint64_t lba, uint32_t count, uint8_t* buffer);

  DeviceRecord& record_;
  bool vendor_;
};

}  // namespace trevik
