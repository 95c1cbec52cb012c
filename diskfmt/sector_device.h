#pragma once
#include <cstdint>
#include <string>

namespace trevik {

// Absolute logical sectors of one disk, as the format and copy code sees
// them: an emulated or real disk behind a DeviceRecord, or an image file in
// the tests and benchmarks.
class SectorDevice {
 public:
  virtual ~SectorDevice() = default;
  virtual uint32_t SectorSize() const = 0;
  virtual uint64_t SectorCount() const = 0;
  // True when all `count` sectors from `lba` moved.
  virtual bool Read(uint64_t lba, uint32_t count, void* buffer) = 0;
  virtual bool Write(uint64_t lba, uint32_t count, const void* buffer) = 0;
};

// A disk image file of 512-byte sectors (a sparse file made by the tests,
// mkfs.fat or the emulator's backing folder).
class ImageFileSectorDevice final : public SectorDevice {
 public:
  // Opens an existing image for reading and writing; IsOpen() tells.
  explicit ImageFileSectorDevice(const std::string& path);
  ~ImageFileSectorDevice() override;
  ImageFileSectorDevice(const ImageFileSectorDevice&) = delete;
  ImageFileSectorDevice& operator=(const ImageFileSectorDevice&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why the image could not be opened, or why the last read or write that
  // failed did (an errno value; ENOSPC for a write the file system took
  // nothing of); 0 when none failed.
  int Error() const { return error_; }
  uint32_t SectorSize() const override { return 512; }
  uint64_t SectorCount() const override { return sectors_; }
  bool Read(uint64_t lba, uint32_t count, void* buffer) override;
  bool Write(uint64_t lba, uint32_t count, const void* buffer) override;

 private:
  int fd_ = -1;
  uint64_t sectors_ = 0;
  int error_ = 0;
};

}  // namespace trevik
