#pragma once
// How far a disk's formatted areas reach. The record's `capacity` is no
// bound for the copy steps: identification sets it to the length of the
// disk's first partition, which ends before the Security Area, Public Area II
// and the Autorun area (and 32 or 63 sectors before the end of Public Area I
// itself). The Format step lays every area out inside the family's data
// capacity, so that is the bound.
#include <cstdint>

#include "diskfmt/sector_device.h"

namespace trevik {

struct DeviceRecord;

// The family's data capacity in sectors, or `capacity` when the rule gives
// none.
uint64_t LayoutSectors(const DeviceRecord& record);

// A device seen with another sector count; reads and writes pass through.
class LayoutBoundDevice final : public SectorDevice {
 public:
  LayoutBoundDevice(SectorDevice& device, uint64_t sectors) : device_(device), sectors_(sectors) {}
  uint32_t SectorSize() const override { return device_.SectorSize(); }
  uint64_t SectorCount() const override { return sectors_; }
  bool Read(uint64_t lba, uint32_t count, void* buffer) override { return device_.Read(lba, count, buffer); }
  bool Write(uint64_t lba, uint32_t count, const void* buffer) override {
    return device_.Write(lba, count, buffer);
  }

 private:
  SectorDevice& device_;
  uint64_t sectors_;
};

}  // namespace trevik
