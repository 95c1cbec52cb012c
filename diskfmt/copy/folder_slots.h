#pragma once
// How the directory entries of one folder on the volume are counted: the
// fixed root of FAT12/FAT16 has a fixed number of slots, any other folder
// (and the FAT32 root) grows one cluster at a time up to 65,536 entries. The
// copier and the Start pre-check both count with it.
#include <cstdint>

#include "diskfmt/copy/folder_plan.h"

namespace trevik::fatcopy {

// Most entries of a folder that is not a fixed root.
inline constexpr uint32_t kMaxFolderEntries = 65536;

class FolderSlots {
 public:
  // A fixed root of `entries` entries, `used` of them taken.
  static FolderSlots FixedRoot(uint32_t entries, uint32_t used) { return {true, entries, used, entries}; }
  // A folder of clusters of `slotsPerCluster` entries that holds
  // `clustersHeld` clusters (at least its first one), `used` entries of
  // which are taken.
  static FolderSlots InClusters(uint32_t slotsPerCluster, uint32_t used, uint32_t clustersHeld = 1) {
    return {false, slotsPerCluster, used, uint64_t{slotsPerCluster} * clustersHeld};
  }

  // The most entries the folder holds.
  uint32_t Limit() const { return fixed_ ? static_cast<uint32_t>(room_) : kMaxFolderEntries; }
  bool IsFixedRoot() const { return fixed_; }
  // Whether `count` more entries can stand in the folder.
  bool Fits(uint32_t count) const { return uint64_t{used_} + count <= Limit(); }
  // Clusters that adding `count` entries takes beyond those the folder holds.
  uint32_t ClustersNeeded(uint32_t count) const;
  // Takes `count` entries, and the clusters they need.
  void Add(uint32_t count);

 private:
  FolderSlots(bool fixed, uint32_t perCluster, uint32_t used, uint64_t room)
      : fixed_(fixed), perCluster_(perCluster), used_(used), room_(room) {}

  bool fixed_;
  uint32_t perCluster_;
  uint32_t used_;
  uint64_t room_;  // slots in what the folder holds
};

// The slots an entry takes: its long-name pieces and its 8.3 entry.
uint32_t EntrySlots(const PlannedEntry& entry);

// The clusters a file of `bytes` bytes takes.
uint32_t FileClusters(uint64_t bytes, uint32_t bytesPerCluster);

}  // namespace trevik::fatcopy
