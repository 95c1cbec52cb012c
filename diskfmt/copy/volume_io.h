#pragma once
// Sector input and output of one FAT volume. This is the one place where the
// volume's sectors (the boot sector's bytes-per-sector, counted from the boot
// sector) become device addresses and counts, where the stop flag is obeyed
// and where a failed command ends all further traffic.
#include <cstdint>

namespace trevik {
class SectorDevice;
struct DeviceRecord;
}  // namespace trevik

namespace trevik::fatcopy {

class VolumeIo {
 public:
  VolumeIo(SectorDevice& device, DeviceRecord& record);

  // Sectors of `bytesPerSector` bytes from device sector `bootLba`; the
  // volume's size bounds every later access.
  void SetVolume(uint64_t bootLba, uint32_t bytesPerSector, uint32_t volumeSectors);

  // Volume sectors in, out. While the stop flag is set nothing is sent and
  // the call returns true with the buffer untouched. A failed command adds
  // DEVERR_COMMAND (the device's own wrappers may have done so already), an
  // access beyond the volume DEVERR_COPY_FAILED; either makes every later
  // call fail.
  bool Read(uint64_t sector, uint64_t count, void* buffer);
  bool Write(uint64_t sector, uint64_t count, const void* buffer);

  bool Failed() const { return failed_; }
  uint32_t BytesPerSector() const { return bytesPerSector_; }

  // Most volume sectors moved by one command.
  static constexpr uint32_t kSectorsPerCommand = 128;

 private:
  bool Transfer(bool write, uint64_t sector, uint64_t count, void* buffer);

  SectorDevice& device_;
  DeviceRecord& record_;
  uint64_t bootLba_ = 0;
  uint32_t bytesPerSector_ = 512;
  uint32_t ratio_ = 1;  // device sectors per volume sector
  uint64_t volumeSectors_ = 0;
  bool failed_ = false;
};

}  // namespace trevik::fatcopy
