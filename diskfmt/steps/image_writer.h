#pragma once
// Writes a CD image raw into the Autorun area of a disk: consecutive sectors
// from the area's first block, every 64 KB chunk read back and compared.
#include <cstdint>
#include <string>

namespace trevik {

class SectorDevice;
struct DeviceRecord;

enum class ImageWriteResult : uint8_t {
  kWritten,  // written and verified
  kFailed,   // not opened, no area, a failed command or a mismatch
  kTooLarge, // larger than its area: nothing was written
  kStopped,  // the stop flag was set; nothing more was sent
};

// The Autorun area: sectors [firstLba, endLba) of the device.
struct ImageArea {
  uint64_t firstLba = 0;
  uint64_t endLba = 0;
};

// Writes `imagePath` into `area` of `device`. The percentage is
// (bytesBefore + image bytes written) * 100 / total when total is not 0.
ImageWriteResult WriteImageOn(SectorDevice& device, const std::string& imagePath, const ImageArea& area,
                              uint64_t bytesBefore, uint64_t total, DeviceRecord& record);

// The image writer of every family: the family record and the sector
// commands follow the chip code, the area is the disk's Autorun area (see
// AutorunImageArea). 1 when written and verified, else 0.
int WriteImageFile(DeviceRecord& record, const char* imagePath, const uint64_t* bytesCopied);

}  // namespace trevik
