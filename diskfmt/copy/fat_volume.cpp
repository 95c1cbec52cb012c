/*
 * Checks a boot sector and derives the volume's geometry from it: sector and cluster sizes, where
 * the FATs lie, a fixed root or a FAT32 root cluster, where data starts and how many clusters
 * there are. Whether the 16-bit sectors-per-FAT field is set decides between FAT32 and
 * FAT12/FAT16, and the cluster count then decides between FAT12 and FAT16. The geometry is built
 * in a local copy and written to the caller only after every check passes, so a failed parse
 * leaves *volume unchanged.
 */
#include "diskfmt/copy/fat_volume.h"

#include <bit>
#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik::fatcopy {

namespace {

// Highest cluster number + 1 that each FAT width can address (the values
// from 0x..FF7 up mark bad clusters and ends of chains).
uint64_t MaxClusterLimit(FatType type) {
  switch (type) {
    case FatType::Fat12: return fat::kFat12MaxClusters + 2;
    case FatType::Fat16: return 0xFFF7;
    case FatType::Fat32: return 0x0FFFFFF7;
  }
  return 0;
}

uint64_t FatBits(FatType type) {
  return type == FatType::Fat12 ? 12 : type == FatType::Fat16 ? 16 : 32;
}

}  // namespace

uint32_t FatVolume::FatSectorsInUse() const {
  // Entry bits are rounded up to bytes and the bytes up to sectors; e.g. FAT12 with limit 1000
  // needs 12000 bits, which is 1500 bytes, so 3 sectors of 512.
  const uint64_t bytes = (uint64_t{clusterLimit} * FatBits(type) + 7) / 8;
  return static_cast<uint32_t>((bytes + bytesPerSector - 1) / bytesPerSector);
}

bool ParseBootSector(const uint8_t* sector, uint64_t bootLba, uint64_t deviceSectors,
                     uint32_t deviceSectorSize, FatVolume* volume) {
  fat::Fat32BootSector boot;
  // The structure is copied out, so the result does not depend on how `sector` is aligned.
  std::memcpy(&boot, sector, sizeof boot);
  const fat::CommonBpb& bpb = boot.bpb;
  FatVolume v;
  v.bootLba = bootLba;

  v.bytesPerSector = bpb.bytesPerSector;
  if (v.bytesPerSector < 512 || v.bytesPerSector > 4096 || !std::has_single_bit(v.bytesPerSector))
    return false;
  // Each volume sector must be a whole number of device sectors, so the end check below can scale
  // by an exact ratio.
  if (deviceSectorSize == 0 || v.bytesPerSector % deviceSectorSize != 0) return false;
  v.sectorsPerCluster = bpb.sectorsPerCluster;
  if (v.sectorsPerCluster == 0 || !std::has_single_bit(v.sectorsPerCluster)) return false;
  v.bytesPerCluster = v.bytesPerSector * v.sectorsPerCluster;
  if (v.bytesPerCluster > 256 * 1024) return false;
  v.entriesPerCluster = v.bytesPerCluster / fat::kDirEntryBytes;

  v.fatSector = bpb.reservedSectors;
  v.fatCount = bpb.fatCount;
  if (v.fatSector == 0 || v.fatCount == 0 || v.fatCount > 4) return false;
  // The choice of field made here also decides below whether a fixed root exists and which FAT
  // type applies.
  v.sectorsPerFat = bpb.sectorsPerFat16 != 0 ? bpb.sectorsPerFat16 : boot.sectorsPerFat32;
  v.totalSectors = bpb.totalSectors16 != 0 ? bpb.totalSectors16 : bpb.totalSectors32;
  if (v.sectorsPerFat == 0 || v.totalSectors == 0) return false;

  uint64_t fatsEnd = uint64_t{v.fatSector} + uint64_t{v.fatCount} * v.sectorsPerFat;
  uint64_t dataSector = fatsEnd;
  if (bpb.sectorsPerFat16 != 0) {
    v.rootEntries = bpb.rootEntries;
    if (v.rootEntries == 0) return false;
    v.rootSector = static_cast<uint32_t>(fatsEnd);
    // The fixed root is rounded up to whole sectors; e.g. 512 entries of 32 bytes fill 32 sectors
    // of 512.
    v.rootSectors = (v.rootEntries * fat::kDirEntryBytes + v.bytesPerSector - 1) / v.bytesPerSector;
    dataSector = fatsEnd + v.rootSectors;
  } else if (bpb.rootEntries != 0) {
    return false;
  }
  if (dataSector >= v.totalSectors) return false;
  v.dataSector = static_cast<uint32_t>(dataSector);

  // Sectors after the last whole cluster are not counted.
  uint64_t clusters = (v.totalSectors - dataSector) / v.sectorsPerCluster;
  if (clusters == 0) return false;
  if (bpb.sectorsPerFat16 == 0)
    v.type = FatType::Fat32;
  else
    v.type = clusters <= fat::kFat12MaxClusters ? FatType::Fat12 : FatType::Fat16;
  // Cluster numbers start at 2, so the limit is the count plus 2.
  uint64_t limit = clusters + 2;
  if (limit > MaxClusterLimit(v.type)) return false;
  // The declared FAT must have an entry for every number below the limit; e.g. 9 sectors of 512
  // bytes at 12 bits hold 3072 entries.
  uint64_t fatEntries = uint64_t{v.sectorsPerFat} * v.bytesPerSector * 8 / FatBits(v.type);
  if (fatEntries < limit) return false;
  v.clusterLimit = static_cast<uint32_t>(limit);

  if (v.type == FatType::Fat32) {
    v.rootCluster = boot.rootCluster;
    if (v.rootCluster < 2 || v.rootCluster >= v.clusterLimit) return false;
    v.fsInfoSector = boot.fsInfoSector;
    // An FSInfo sector that is not inside the reserved area before FAT 1 is treated as absent.
    if (v.fsInfoSector >= v.fatSector) v.fsInfoSector = 0;  // none usable
  }

  uint64_t ratio = v.bytesPerSector / deviceSectorSize;
  // Example: 4096-byte volume sectors on a 512-byte device give ratio 8, so the volume ends at
  // bootLba + totalSectors * 8.
  if (bootLba + uint64_t{v.totalSectors} * ratio > deviceSectors) return false;
  *volume = v;
  return true;
}

}  // namespace trevik::fatcopy
