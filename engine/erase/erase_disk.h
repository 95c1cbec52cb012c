#pragma once
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// The Erase command (phase 252): erases every block from block 0, marks the
// blocks whose erase fails, rebuilds the bad-block map and count, and ends
// the job itself (runState 17 or 255).
// EraseDisk serves chip codes 0x10-0x1F and 0x80-0x8F, EraseDisk427
// 0x20-0x2F, EraseDiskJQMUFD 0x70-0x7F.
void EraseDisk(DeviceRecord& record);
void EraseDisk427(DeviceRecord& record);
void EraseDiskJQMUFD(DeviceRecord& record);

// Where a failed erase is marked on the device.
enum class EraseMark : uint8_t {
  kNone,       // not marked, only counted
  kFirstPage,  // the block's first page
  kMarkPage,   // the block's mark page
};

// One row of the variant tables of the Erase command.
struct EraseDiskVariant {
  bool pass = false;       // false: no block pass, the job ends at once
  bool halfBlocks = false;  // each block is erased as two halves
  uint16_t usableBlocksPerZone = 0;
  EraseMark mark = EraseMark::kMarkPage;
  uint32_t zoneBlocks = 0;  // blocks per counting zone; 0: no zones, the count is set at the end
  bool endsOnStop = true;
};

EraseDiskVariant ChooseEraseDisk(const DeviceRecord& record);
EraseDiskVariant ChooseEraseDisk427(const DeviceRecord& record);
EraseDiskVariant ChooseEraseDiskJQMUFD(const DeviceRecord& record);

}  // namespace trevik
