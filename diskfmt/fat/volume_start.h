#pragma once
// Finding a volume's boot sector the way the copy and check steps do: the
// sector at the volume's base, its counting partition entry, then the first
// three sectors the entry points to.
#include <cstdint>
#include <optional>
#include <vector>

#include "diskfmt/fat/boot_checks.h"

namespace trevik {

class SectorDevice;
struct DeviceRecord;

struct VolumeStart {
  uint64_t bootLba = 0;                          // absolute sector of the boot sector
  std::optional<fat::PartitionEntryView> entry;  // the counting entry at the base, if any
};

// Reads the base sector at `base`, follows a counting partition entry and
// reads three sectors from the boot sector into `bootSectors`. A device whose
// sectors are below 512 bytes adds DEVERR_DISK_FORMAT. Empty when that
// happened, a read failed or the stop flag is set.
std::optional<VolumeStart> ReadVolumeStart(SectorDevice& device, uint64_t base, std::vector<uint8_t>& bootSectors,
                                           DeviceRecord& record);

}  // namespace trevik
