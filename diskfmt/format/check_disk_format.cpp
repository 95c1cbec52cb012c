#include "diskfmt/format/check_disk_format.h"

#include <optional>
#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/device_sectors.h"
#include "diskfmt/fat/volume_start.h"
#include "diskfmt/format/info_plan_427.h"
#include "diskfmt/steps/disk_layout.h"

namespace trevik {

namespace {

constexpr uint32_t kCapacityReplyBytes = 80;  // what READ CAPACITY is asked for

// Sectors of the disk, as READ CAPACITY gives them.
std::optional<uint64_t> DiskSectors(DeviceRecord& record) {
  uint8_t reply[kCapacityReplyBytes] = {};
  if (!ReadCapacity(reply, &record)) return std::nullopt;
  return CapacitySectors(reply);
}

// Where the disk's first volume starts. On a QD427 disk without Public
// Area I whose hidden area fills the blocks in front of the next area (the
// info block's Security Area start I2 equals the hidden area's size I3), the
// first volume starts right after the hidden area; elsewhere at LBA 0.
std::optional<uint64_t> FirstVolumeBase(DeviceRecord& record) {
  if (FlowFamilyOf(record.chipCode) != FAMILY_427) return 0;
  const bool failedBefore = record.Errors() & DEVERR_COMMAND;
  const std::optional<InfoPlanValues> info = ReadInfoPlanValues427(record);
  if (!info) {
    // A read that failed or a stop ends the step; a disk without a valid
    // info block is checked from LBA 0.
    if (StopRequested() || (!failedBefore && (record.Errors() & DEVERR_COMMAND))) return std::nullopt;
    return 0;
  }
  const bool hiddenInFront = info->i2 == info->i3 && info->i3 != 0 && info->i3 != 0xFFFF;
  return hiddenInFront ? uint64_t{info->i2} * record.blockStride : 0;
}

}  // namespace

void CheckDiskFormatOn(SectorDevice& device, DeviceRecord& record, uint64_t base) {
  std::vector<uint8_t> buffer;
  const std::optional<VolumeStart> start = ReadVolumeStart(device, base, buffer, record);
  if (!start) return;
  const uint64_t diskSectors = device.SectorCount();
  if (start->entry) {
    // A partition that ends past the disk's last sector is no valid format,
    // and its length is not the disk's capacity.
    if (base + start->entry->startLba + uint64_t{start->entry->sectorCount} > diskSectors) {
      record.AddError(DEVERR_DISK_FORMAT);
      return;
    }
    record.capacity = start->entry->sectorCount;
  }
  if (!fat::IsFatBootSector(buffer.data(), false) ||
      start->bootLba + fat::BootSectorTotalSectors(buffer.data()) > diskSectors)
    record.AddError(DEVERR_DISK_FORMAT);
}

void CheckDiskFormat(DeviceRecord& record) {
  record.SetPhase(PHASE_CHECK_DISK_FORMAT);
  if (StopRequested()) return;
  const bool failedBefore = record.Errors() & DEVERR_COMMAND;
  uint8_t reply[8] = {};
  EndBlockPass(reply, &record);  // returns 0 by design: only the error bit tells
  if (!failedBefore && (record.Errors() & DEVERR_COMMAND)) return;
  if (StopRequested()) return;
  const std::optional<uint64_t> diskSectors = DiskSectors(record);
  if (!diskSectors || StopRequested()) return;
  const std::optional<uint64_t> base = FirstVolumeBase(record);
  if (!base) return;
  DeviceRecordSectorDevice disk(record, ReadsByVendorCommand427(record.chipCode));
  LayoutBoundDevice device(disk, *diskSectors);
  CheckDiskFormatOn(device, record, *base);
}

}  // namespace trevik
