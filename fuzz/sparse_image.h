#pragma once
// A disk image for the fuzz targets in a form that keeps inputs small: a
// list of records of a 4-byte little-endian sector number and that sector's
// 512 bytes; every other sector of the disk reads as zeros. Writes go to the
// image too, so a copy can read back what it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "diskfmt/sector_device.h"

namespace trevik::fuzz {

inline constexpr size_t kImageSectorBytes = 512;
inline constexpr size_t kImageRecordBytes = 4 + kImageSectorBytes;
// 2 GB: room for FAT12, FAT16 and FAT32 volumes, and for boot sectors that
// declare FATs far larger than their clusters need.
inline constexpr uint64_t kImageSectors = uint64_t{1} << 22;

class SparseImage final : public SectorDevice {
 public:
  SparseImage(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kImageRecordBytes <= size; at += kImageRecordBytes) {
      const uint32_t lba = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t{data[at + 3]} << 24;
      sectors_[lba % kImageSectors].assign(data + at + 4, data + at + kImageRecordBytes);
    }
  }

  uint32_t SectorSize() const override { return kImageSectorBytes; }
  uint64_t SectorCount() const override { return kImageSectors; }

  bool Read(uint64_t lba, uint32_t count, void* buffer) override {
    if (lba > kImageSectors || count > kImageSectors - lba) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i, out += kImageSectorBytes) {
      auto it = sectors_.find(lba + i);
      if (it == sectors_.end())
        std::memset(out, 0, kImageSectorBytes);
      else
        std::memcpy(out, it->second.data(), kImageSectorBytes);
    }
    return true;
  }

  bool Write(uint64_t lba, uint32_t count, const void* buffer) override {
    if (lba > kImageSectors || count > kImageSectors - lba) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i, in += kImageSectorBytes)
      sectors_[lba + i].assign(in, in + kImageSectorBytes);
    return true;
  }

  // The image in the input format, sectors in order.
  std::vector<uint8_t> Records() const {
    std::vector<uint8_t> out;
    for (const auto& [lba, bytes] : sectors_) {
      for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(lba >> shift));
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }

 private:
  std::map<uint64_t, std::vector<uint8_t>> sectors_;
};

}  // namespace trevik::fuzz
