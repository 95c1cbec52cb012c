/*
 * Turns volume sector ranges into device LBAs and counts, splitting each transfer into commands of
 * at most kSectorsPerCommand volume sectors and latching the first failure in failed_. Before
 * SetVolume, volume sectors are device sectors and the device's sector count bounds every access.
 */
#include "diskfmt/copy/volume_io.h"

#include <algorithm>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/sector_device.h"

namespace trevik::fatcopy {

VolumeIo::VolumeIo(SectorDevice& device, DeviceRecord& record) : device_(device), record_(record) {
  bytesPerSector_ = device.SectorSize();
  volumeSectors_ = device.SectorCount();
}

void VolumeIo::SetVolume(uint64_t bootLba, uint32_t bytesPerSector, uint32_t volumeSectors) {
  bootLba_ = bootLba;
  bytesPerSector_ = bytesPerSector;
  // For example, 2048-byte volume sectors on a 512-byte device give a ratio of 4.
  ratio_ = bytesPerSector / device_.SectorSize();
  volumeSectors_ = volumeSectors;
}

bool VolumeIo::Read(uint64_t sector, uint64_t count, void* buffer) {
  return Transfer(false, sector, count, buffer);
}

bool VolumeIo::Write(uint64_t sector, uint64_t count, const void* buffer) {
  return Transfer(true, sector, count, const_cast<void*>(buffer));
}

bool VolumeIo::Transfer(bool write, uint64_t sector, uint64_t count, void* buffer) {
  if (failed_) return false;
  // The check is written as a subtraction so that sector + count cannot overflow: with 1000 volume
  // sectors, sector 990 allows a count of 10 but not 11.
  if (sector > volumeSectors_ || count > volumeSectors_ - sector) {
    failed_ = true;
    record_.AddError(DEVERR_COPY_FAILED);
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    uint64_t n = std::min<uint64_t>(count, kSectorsPerCommand);
    // While stopped, the loop still advances, so the call ends true.
    if (!StopRequested()) {
      uint64_t lba = bootLba_ + sector * ratio_;
      auto deviceCount = static_cast<uint32_t>(n * ratio_);
      bool ok = write ? device_.Write(lba, deviceCount, bytes) : device_.Read(lba, deviceCount, bytes);
      if (!ok) {
        failed_ = true;
        record_.AddError(DEVERR_COMMAND);
        return false;
      }
    }
    sector += n;
    count -= n;
    bytes += n * bytesPerSector_;
  }
  return true;
}

}  // namespace trevik::fatcopy
