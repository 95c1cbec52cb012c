#pragma once
// The "CheckDiskFormat" step: the disk must start with a valid partition
// table (or none) and a FAT boot sector; a counting partition entry's length
// becomes the record's capacity.
namespace trevik {

struct DeviceRecord;
class SectorDevice;

// Sets phase 249, ends the block pass and checks the disk; DEVERR_DISK_FORMAT
// when no FAT boot sector is found.
void CheckDiskFormat(DeviceRecord& record);

// The check over `device` (without the block-pass command).
void CheckDiskFormatOn(SectorDevice& device, DeviceRecord& record);

}  // namespace trevik
