#pragma once
// The "CheckDiskFormat" step: the disk must start with a valid partition
// table (or none) and a FAT boot sector, neither the partition nor the volume
// ending past the disk's last sector; a counting partition entry's length
// becomes the record's capacity.
#include <cstdint>

namespace trevik {

struct DeviceRecord;
class SectorDevice;

// Sets phase 249, ends the block pass and checks the disk, whose size the
// controller's READ CAPACITY answer gives; DEVERR_DISK_FORMAT when no FAT
// boot sector is found or the partition or volume does not fit the disk.
void CheckDiskFormat(DeviceRecord& record);

// The check over `device` (without the block-pass command), whose sector
// count is the disk's size, for a first volume at `base`.
void CheckDiskFormatOn(SectorDevice& device, DeviceRecord& record, uint64_t base = 0);

}  // namespace trevik
