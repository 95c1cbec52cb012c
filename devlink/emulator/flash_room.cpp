#include "devlink/emulator/flash_room.h"

#include <algorithm>

#include "devlink/device_record.h"

namespace trevik::emu {

namespace {

// Physical blocks zone n offers the logical ones: its good blocks less the
// info block's two (zone 0 of chip 0) and the controller's spare blocks.
// Multi-plane flash has a block of every plane behind each block of a zone
// and keeps its bad blocks in a reserve of its own (the plane parameters of
// the info block): only the spare blocks count there.
uint32_t RoomOfZone(const NandFlash& flash, uint32_t zone) {
  const Geometry& g = flash.geometry();
  const uint32_t perZone = g.config.blocksPerZone;
  int64_t room = int64_t{perZone} - kControllerSpareBlocks;
  if (!IsPlaneFlashType(g.config.flashType)) {
    if (zone == 0) room -= 2;
    // A zone past the flash's last block has none of its blocks.
    const uint64_t first = uint64_t{zone} * perZone;
    for (uint64_t b = first; b < first + perZone; ++b) {
      const auto block = static_cast<uint32_t>(b);
      if (b >= g.totalBlocks || flash.IsFactoryBad(block) || flash.IsMarked(block)) --room;
    }
  }
  return static_cast<uint32_t>(std::max<int64_t>(room, 0));
}

}  // namespace

FlashRoom::FlashRoom(const NandFlash& flash, const std::vector<uint32_t>& zoneBlocks) {
  const uint64_t stride = flash.geometry().config.blockStride;
  uint64_t start = 0;
  for (uint32_t zone = 0; zone < zoneBlocks.size() && start < UINT32_MAX; ++zone) {
    const uint64_t held = std::min<uint64_t>(zoneBlocks[zone], RoomOfZone(flash, zone)) * stride;
    const auto first = static_cast<uint32_t>(start);
    const auto end = static_cast<uint32_t>(std::min<uint64_t>(start + held, UINT32_MAX));
    if (end > first) {
      if (!ranges_.empty() && ranges_.back().end == first)
        ranges_.back().end = end;
      else
        ranges_.push_back({first, end});
    }
    start += uint64_t{zoneBlocks[zone]} * stride;
  }
}

bool FlashRoom::Holds(uint32_t lba, uint32_t count) const {
  if (count == 0) return true;
  const uint64_t end = uint64_t{lba} + count;
  // The range that starts last at or before lba must reach past the end.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), lba, [](uint32_t v, const Range& r) { return v < r.first; });
  if (it == ranges_.begin()) return false;
  --it;
  return end <= it->end;
}

}  // namespace trevik::emu
