/*
 * Reads the base sector and moves bootLba forward by the start of a counting first partition
 * entry, or keeps the base as the boot sector when there is none. It then reads three sectors from
 * there.
 */
#include "diskfmt/fat/volume_start.h"

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/sector_device.h"

namespace trevik {

std::optional<VolumeStart> ReadVolumeStart(SectorDevice& device, uint64_t base, std::vector<uint8_t>& bootSectors,
                                           DeviceRecord& record) {
  const uint32_t sectorSize = device.SectorSize();
  if (sectorSize < 512) {
    record.AddError(DEVERR_DISK_FORMAT);
    return std::nullopt;
  }
  bootSectors.assign(3 * size_t{sectorSize}, 0);
  if (StopRequested() || !device.Read(base, 1, bootSectors.data())) return std::nullopt;
  VolumeStart start;
  start.bootLba = base;
  start.entry = fat::CountingPartitionEntry(bootSectors.data());
  if (start.entry) start.bootLba += start.entry->startLba;
  // This read overwrites the base sector held in bootSectors.
  if (StopRequested() || !device.Read(start.bootLba, 3, bootSectors.data())) return std::nullopt;
  return start;
}

}  // namespace trevik
