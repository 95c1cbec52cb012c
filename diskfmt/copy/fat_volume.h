#pragma once
// The geometry of one FAT volume, read from its boot sector. Sector numbers
// are in the volume's own sectors (the boot sector's bytes-per-sector),
// counted from the boot sector; VolumeIo turns them into device addresses.
#include <cstdint>

namespace trevik::fatcopy {

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

struct FatVolume {
  uint64_t bootLba = 0;  // device sector of the boot sector
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerCluster = 0;
  uint32_t entriesPerCluster = 0;
  uint32_t fatCount = 0;
  uint32_t fatSector = 0;  // first sector of FAT 1
  uint32_t sectorsPerFat = 0;
  uint32_t totalSectors = 0;
  FatType type = FatType::Fat16;
  // FAT12/FAT16: the fixed root directory.
  uint32_t rootSector = 0;
  uint32_t rootSectors = 0;
  uint32_t rootEntries = 0;
  // FAT32: the root directory's first cluster and the FSInfo sector.
  uint32_t rootCluster = 0;
  uint32_t fsInfoSector = 0;
  uint32_t dataSector = 0;    // first sector of cluster 2
  uint32_t clusterLimit = 0;  // clusters are numbered 2 .. clusterLimit - 1

  uint32_t ClusterSector(uint32_t cluster) const {
    return dataSector + (cluster - 2) * sectorsPerCluster;
  }
  // The sectors at the start of each FAT that hold the entries of clusters
  // 0 .. clusterLimit - 1. A boot sector may declare a FAT far larger than
  // its clusters need; the rest of it is never read or written.
  uint32_t FatSectorsInUse() const;
};

// Fills `volume` from the boot sector image `sector` (at least 512 bytes)
// found at device sector `bootLba`. Every value is checked before use: false
// when one is zero or out of range, when the FAT cannot hold an entry for
// every cluster, or when the volume does not fit on a device of
// `deviceSectors` sectors of `deviceSectorSize` bytes.
bool ParseBootSector(const uint8_t* sector, uint64_t bootLba, uint64_t deviceSectors,
                     uint32_t deviceSectorSize, FatVolume* volume);

}  // namespace trevik::fatcopy
