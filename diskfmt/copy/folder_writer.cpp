#include "diskfmt/copy/folder_writer.h"

#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fatcopy {

namespace {

// Index of the first entry whose first byte is 0, or `slots` when none.
uint32_t FirstEndSlot(const std::vector<uint8_t>& image, uint32_t slots) {
  for (uint32_t s = 0; s < slots; ++s)
    if (image[size_t{s} * fat::kDirEntryBytes] == fat::kDirEntryEnd) return s;
  return slots;
}

}  // namespace

FolderWriter FolderWriter::ForRoot(CopyVolume& volume) {
  const FatVolume& g = volume.geometry;
  FolderWriter w(volume);
  w.isRoot_ = true;
  if (g.type != FatType::Fat32) {
    w.fixedRoot_ = true;
    w.slotsPerImage_ = g.rootEntries;
    w.image_.assign(size_t{g.rootSectors} * g.bytesPerSector, 0);
    volume.io.Read(g.rootSector, g.rootSectors, w.image_.data());
    w.slot_ = FirstEndSlot(w.image_, w.slotsPerImage_);
    w.slots_ = FolderSlots::FixedRoot(w.slotsPerImage_, w.slot_);
    return w;
  }
  // FAT32 root: follow its chain to the first cluster with a free slot.
  w.slotsPerImage_ = g.entriesPerCluster;
  w.image_.assign(g.bytesPerCluster, 0);
  w.firstCluster_ = w.cluster_ = g.rootCluster;
  for (uint32_t hops = 0;; ++hops) {
    volume.io.Read(g.ClusterSector(w.cluster_), g.sectorsPerCluster, w.image_.data());
    w.slot_ = FirstEndSlot(w.image_, w.slotsPerImage_);
    if (w.slot_ < w.slotsPerImage_) break;
    uint32_t next = volume.fat.Get(w.cluster_);
    if (volume.fat.IsEndOfChain(next) || next < 2 || next >= g.clusterLimit || hops >= g.clusterLimit)
      break;  // full to the end: the next entry takes a new cluster
    w.slotsBefore_ += w.slotsPerImage_;
    w.cluster_ = next;
  }
  w.slots_ = FolderSlots::InClusters(w.slotsPerImage_, w.slotsBefore_ + w.slot_, w.slotsBefore_ / w.slotsPerImage_ + 1);
  return w;
}

FolderWriter FolderWriter::ForNewFolder(CopyVolume& volume, uint32_t cluster) {
  FolderWriter w(volume);
  w.slotsPerImage_ = volume.geometry.entriesPerCluster;
  w.image_.assign(volume.geometry.bytesPerCluster, 0);
  w.firstCluster_ = w.cluster_ = cluster;
  w.slots_ = FolderSlots::InClusters(w.slotsPerImage_, 0);
  return w;
}

void FolderWriter::Append(const void* entries, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(entries);
  slots_.Add(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (slot_ == slotsPerImage_) {
      // The current cluster is full: write it and go on in a new one.
      Flush();
      uint32_t next = volume_.fat.Take(cluster_);
      if (next == 0) return;  // not reached: the caller checked ClustersNeeded
      std::memset(image_.data(), 0, image_.size());
      slotsBefore_ += slotsPerImage_;
      cluster_ = next;
      slot_ = 0;
    }
    std::memcpy(&image_[size_t{slot_} * fat::kDirEntryBytes], bytes + size_t{i} * fat::kDirEntryBytes,
                fat::kDirEntryBytes);
    ++slot_;
  }
}

void FolderWriter::Flush() {
  const FatVolume& g = volume_.geometry;
  if (fixedRoot_)
    volume_.io.Write(g.rootSector, g.rootSectors, image_.data());
  else
    volume_.io.Write(g.ClusterSector(cluster_), g.sectorsPerCluster, image_.data());
}

}  // namespace trevik::fatcopy
