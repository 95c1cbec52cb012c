/*
 * Counts a folder's directory slots against the room it holds, turning any overflow into whole
 * clusters, and sizes entries in slots and files in clusters.
 */
#include "diskfmt/copy/folder_slots.h"

#include "diskfmt/copy/long_name.h"

namespace trevik::fatcopy {

uint32_t FolderSlots::ClustersNeeded(uint32_t count) const {
  const uint64_t wanted = uint64_t{used_} + count;
  if (fixed_ || wanted <= room_) return 0;
  // Example: 16 slots per cluster, room 16, used 15, count 3 gives wanted 18 and (2 + 15) / 16 = 1
  // cluster.
  return static_cast<uint32_t>((wanted - room_ + perCluster_ - 1) / perCluster_);
}

void FolderSlots::Add(uint32_t count) {
  // A fixed root gets 0 clusters, so its room never grows.
  room_ += uint64_t{ClustersNeeded(count)} * perCluster_;
  used_ += count;
}

uint32_t EntrySlots(const PlannedEntry& entry) {
  return static_cast<uint32_t>((entry.longName.empty() ? 0 : LongNameEntryCount(entry.longName)) + 1);
}

uint32_t FileClusters(uint64_t bytes, uint32_t bytesPerCluster) {
  return static_cast<uint32_t>((bytes + bytesPerCluster - 1) / bytesPerCluster);
}

}  // namespace trevik::fatcopy
