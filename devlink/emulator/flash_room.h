#pragma once
// Which logical sectors the flash of a disk can actually hold. The
// controller maps the logical blocks of zone n (as its info block counts
// them) onto the good blocks of physical zone n, keeping a few blocks of
// every zone free for its own work: logical blocks beyond that have no
// physical block, and a write to them fails as on a real disk.
#include <cstdint>
#include <vector>

#include "devlink/emulator/nand_flash.h"

namespace trevik::emu {

// Blocks of every zone the controller keeps free to write into.
inline constexpr uint32_t kControllerSpareBlocks = 2;

class FlashRoom {
 public:
  FlashRoom() = default;
  // `zoneBlocks`: the logical blocks of each zone, in the order of the
  // physical zones (chip by chip, zone by zone).
  FlashRoom(const NandFlash& flash, const std::vector<uint32_t>& zoneBlocks);

  // Every sector of [lba, lba + count) has a physical block to live in.
  bool Holds(uint32_t lba, uint32_t count) const;
  // One past the last sector the flash holds.
  uint32_t End() const { return ranges_.empty() ? 0 : ranges_.back().end; }

 private:
  struct Range {
    uint32_t first, end;  // sectors [first, end)
  };
  std::vector<Range> ranges_;  // sorted, apart
};

}  // namespace trevik::emu
