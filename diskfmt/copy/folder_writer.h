#pragma once
// The directory image of one folder on the volume while its entries are
// added: the fixed root of FAT12/FAT16 as a whole, any other folder (and the
// FAT32 root) one cluster at a time, grown by a newly taken cluster when the
// current one is full.
#include <cstdint>
#include <vector>

#include "diskfmt/copy/copy_volume.h"
#include "diskfmt/copy/folder_slots.h"

namespace trevik::fatcopy {

class FolderWriter {
 public:
  // The volume's root, with the entries already on the volume kept: new
  // entries go from its first entry whose first byte is 0.
  static FolderWriter ForRoot(CopyVolume& volume);
  // A new, empty folder whose first cluster `cluster` has been taken.
  static FolderWriter ForNewFolder(CopyVolume& volume, uint32_t cluster);

  // Whether `count` more entries can stand in the folder: the fixed root has
  // a fixed number of slots, any other folder at most 65,536 entries.
  bool Fits(uint32_t count) const { return slots_.Fits(count); }
  // Clusters that adding `count` entries will take.
  uint32_t ClustersNeeded(uint32_t count) const { return slots_.ClustersNeeded(count); }
  // The folder's count of entries as it stands.
  const FolderSlots& Slots() const { return slots_; }
  // Adds `count` 32-byte entries in consecutive slots. The caller has made
  // sure they fit and that ClustersNeeded clusters are free.
  void Append(const void* entries, uint32_t count);
  // Writes the image to the volume: the whole fixed root, or the current
  // cluster.
  void Flush();

  // What a subfolder's ".." names: this folder's first cluster, 0 for the root.
  uint32_t ParentReference() const { return isRoot_ ? 0 : firstCluster_; }

 private:
  explicit FolderWriter(CopyVolume& volume) : volume_(volume), slots_(FolderSlots::FixedRoot(0, 0)) {}

  CopyVolume& volume_;
  FolderSlots slots_;
  bool isRoot_ = false;
  bool fixedRoot_ = false;
  std::vector<uint8_t> image_;
  uint32_t slotsPerImage_ = 0;
  uint32_t firstCluster_ = 0;
  uint32_t cluster_ = 0;       // current cluster of a cluster-based folder
  uint32_t slot_ = 0;          // next free slot of the image
  uint32_t slotsBefore_ = 0;   // slots in the folder's earlier clusters
};

}  // namespace trevik::fatcopy
