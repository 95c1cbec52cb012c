#pragma once
#include <cstdint>

#include "devlink/commands/device_commands.h"

namespace trevik {

// The sector command pair a step uses on a disk: READ(10) / WRITE(10), or the
// vendor pair FD 0E / FD 0F for the controller codes that need it.
struct SectorIo {
  bool vendor = false;

  int Read(uint32_t lba, uint16_t count, void* buffer, DeviceRecord& record) const {
    return vendor ? VendorReadSectors(lba, count, buffer, 0, &record) : ReadSectors(lba, count, buffer, 0, &record);
  }
  int Write(uint32_t lba, uint16_t count, const void* buffer, DeviceRecord& record) const {
    return vendor ? VendorWriteSectors(lba, count, buffer, &record) : WriteSectors(lba, count, buffer, &record);
  }
};

}  // namespace trevik
