#pragma once
// Copies a prepared host folder into one FAT12, FAT16 or FAT32 volume of a
// disk by raw sector input and output.
#include <cstdint>
#include <string>

namespace trevik {

class SectorDevice;
struct DeviceRecord;

// The mode that copies the whole source folder; any other value copies at
// most that many names from the list file.
inline constexpr uint16_t kCopyWholeFolder = 255;

// The caller's progress: the bytes copied so far in its step, which every
// copy adds to, and the step's total (0: `percent` is left alone).
struct CopyProgress {
  uint64_t* bytesCopied = nullptr;
  uint64_t total = 0;
};

// Copies `sourceFolder` (or the names listed in `sourceFolder`/`listFileName`)
// into the volume whose boot sector is at device sector `bootLba`. The
// outcome is in the record: DEVERR_DISK_FORMAT for a boot sector whose
// values cannot be used, DEVERR_COPY_FAILED for any entry that could not be
// copied (the copy goes on with the next), DEVERR_COMMAND for a failed
// command (nothing more is written), and `percent`. No sector is read or
// written while the stop flag is set.
void CopyFilesToFatPartition(SectorDevice& device, uint16_t mode, uint64_t bootLba,
                             const CopyProgress& progress, const std::string& sourceFolder,
                             const std::string& listFileName, DeviceRecord* record);

}  // namespace trevik
