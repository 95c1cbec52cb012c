#include "diskfmt/format/check_disk_format.h"

#include <vector>

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/device_sectors.h"
#include "diskfmt/fat/volume_start.h"

namespace trevik {

void CheckDiskFormatOn(SectorDevice& device, DeviceRecord& record) {
  std::vector<uint8_t> buffer;
  const std::optional<VolumeStart> start = ReadVolumeStart(device, 0, buffer, record);
  if (!start) return;
  if (start->entry) record.capacity = start->entry->sectorCount;
  if (!fat::IsFatBootSector(buffer.data(), false)) record.AddError(DEVERR_DISK_FORMAT);
}

void CheckDiskFormat(DeviceRecord& record) {
  record.SetPhase(PHASE_CHECK_DISK_FORMAT);
  if (StopRequested()) return;
  const bool failedBefore = record.Errors() & DEVERR_COMMAND;
  uint8_t reply[8] = {};
  EndBlockPass(reply, &record);  // returns 0 by design: only the error bit tells
  if (!failedBefore && (record.Errors() & DEVERR_COMMAND)) return;
  // Only the QD427 controllers past 0x20 read sectors with the vendor command here.
  const bool vendor = record.chipCode >= 0x21 && record.chipCode <= 0x2F;
  DeviceRecordSectorDevice device(record, vendor);
  CheckDiskFormatOn(device, record);
}

}  // namespace trevik
