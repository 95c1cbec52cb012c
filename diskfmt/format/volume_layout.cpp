#include "diskfmt/format/volume_layout.h"

#include <bit>

#include "diskfmt/fat/fat_layout.h"

namespace trevik {
namespace {

constexpr uint32_t kFat12SectorLimit = 4085;
constexpr uint32_t kFat16SectorLimit = 65526;
constexpr uint32_t kFat16HalfLimit = 32763;
constexpr uint32_t kFat32ClusterLimit = 4177918;
constexpr uint32_t kSmallVolumeSectors = 66600;
constexpr uint8_t kNoClusterSize = 255;  // GetSectorsPerCluster: the cluster would pass 64 KB

int64_t RoundUp(int64_t value, int64_t unit) { return (value + unit - 1) / unit * unit; }

FatType RequestedType(uint8_t fatType, int64_t sectors) {
  switch (fatType) {
    case 0:
      if (sectors <= kFat12SectorLimit) return FatType::kFat12;
      return sectors <= kFat16SectorLimit ? FatType::kFat16 : FatType::kFat32;
    case 1: return FatType::kFat12;
    case 2: return FatType::kFat16;
    default: return FatType::kFat32;
  }
}

// A fixed cluster size in sectors, or 0 when the request leaves it automatic
// (a fixed size below one sector counts as automatic).
uint32_t FixedClusterSectors(const VolumeRequest& r, uint16_t minimumBytes) {
  return r.clusterBytes >= minimumBytes ? r.clusterBytes / r.sectorSize : 0;
}

uint16_t ReservedSectors(FatType type, uint32_t sectors, const VolumeRequest& r) {
  if (type == FatType::kFat12) return 4;
  if (type == FatType::kFat32) return r.templateSet == fat::TemplateSet::kA && !r.hasMbr ? 16 : 32;
  if (r.startOffset == 32) return sectors <= kSmallVolumeSectors ? 8 : 32;
  return r.startOffset == 63 ? 1 : 16;
}

// Sectors per cluster of `type`; 0 when the type cannot hold the volume with
// any cluster size of its rule (FAT16 too large, FAT32 too small).
uint32_t ClusterSectors(FatType type, uint32_t sectors, const VolumeRequest& r) {
  switch (type) {
    case FatType::kFat12: {
      uint32_t fixed = FixedClusterSectors(r, 1);
      return fixed ? fixed : GetSectorsPerCluster(1, sectors, r.sectorSize, kFat12SectorLimit);
    }
    case FatType::kFat16: {
      uint32_t spc = FixedClusterSectors(r, 2);
      if (!spc)
        spc = GetSectorsPerCluster(2, sectors, r.sectorSize,
                                   r.clusterBytes == 1 ? kFat16HalfLimit : kFat16SectorLimit);
      // No cluster size within the half limit (0, or 255 once the cluster
      // would pass 64 KB): the full limit is tried, so a volume the full
      // limit takes or turns to FAT32 is not refused for the half one.
      if (r.clusterBytes == 1 && spc == kNoClusterSize) spc = 0;
      if (!spc) spc = GetSectorsPerCluster(2, sectors, r.sectorSize, kFat16SectorLimit);
      return spc;
    }
    case FatType::kFat32: {
      uint32_t fixed = FixedClusterSectors(r, 2);
      return fixed ? fixed : GetSectorsPerCluster(3, sectors, r.sectorSize, 0);
    }
  }
  return 0;
}

uint32_t SectorLimit(FatType type) {
  switch (type) {
    case FatType::kFat12: return kFat12SectorLimit;
    case FatType::kFat16: return kFat16SectorLimit;
    case FatType::kFat32: return kFat32ClusterLimit;
  }
  return 0;
}

int64_t SectorsPerFat(FatType type, int64_t sectors, uint32_t spc, uint32_t reserved,
                      uint32_t rootSectors, const VolumeRequest& r) {
  if (type == FatType::kFat32) {
    int64_t divisor = 128 * int64_t{spc} + 1;
    int64_t f = (sectors - reserved + divisor - 1) / divisor;
    return r.rounding == FatRounding::kStandard ? RoundUp(f, 16) : f;
  }
  int64_t divisor = 256 * int64_t{spc} + 2;
  int64_t f = (sectors - reserved - rootSectors + divisor - 1) / divisor;
  if (type == FatType::kFat16 && r.rounding == FatRounding::kStandard) {
    if (r.flashFlags & 0x10) {
      int64_t unit = (480 - int64_t{reserved} - r.startOffset) / 2;
      if (unit > 0) f = RoundUp(f, unit);
    } else if (sectors > kSmallVolumeSectors) {
      f = RoundUp(f, 16);
    }
  }
  return f;
}

uint32_t EntryBits(FatType type) {
  return type == FatType::kFat12 ? 12 : type == FatType::kFat16 ? 16 : 32;
}

// The layout of `type` exactly as its rules give it, or nothing.
std::optional<VolumeLayout> LayoutOfType(FatType type, uint32_t sectors, uint32_t spc,
                                         const VolumeRequest& r) {
  if (spc == 0 || spc > 128 || !std::has_single_bit(spc)) return std::nullopt;
  if (sectors / spc > SectorLimit(type)) return std::nullopt;
  VolumeLayout v;
  v.type = type;
  v.totalSectors = sectors;
  v.sectorsPerCluster = static_cast<uint8_t>(spc);
  v.reservedSectors = ReservedSectors(type, sectors, r);
  v.rootDirSectors = type == FatType::kFat32 ? 0 : (r.sectorSize + 16383) / r.sectorSize;
  int64_t fatSectors = SectorsPerFat(type, sectors, spc, v.reservedSectors, v.rootDirSectors, r);
  if (fatSectors <= 0) return std::nullopt;
  // The FAT must describe every cluster plus the two reserved entries. The
  // size formula leaves out the reserved entries, so where the data clusters
  // fill its FAT exactly it falls one sector short: each sector more takes
  // clusters away and adds entries, so one sector always mends it.
  int64_t data = 0;
  for (;; ++fatSectors) {
    data = int64_t{sectors} - v.reservedSectors - 2 * fatSectors - v.rootDirSectors;
    if (data < spc) return std::nullopt;
    if (uint64_t(fatSectors) * r.sectorSize * 8 / EntryBits(type) >= uint64_t(data / spc) + 2) break;
  }
  v.sectorsPerFat = static_cast<uint32_t>(fatSectors);
  v.clusters = static_cast<uint32_t>(data / spc);
  return v;
}

}  // namespace

uint8_t GetSectorsPerCluster(uint8_t fatType, uint32_t sectors, uint32_t bytesPerSector,
                             uint32_t maxClusters) {
  if (fatType == 3) {
    if (sectors <= 66600) return 0;
    if (sectors <= 532480) return 1;
    if (sectors <= 16777216) return 8;
    if (sectors <= 33554432) return 16;
    if (sectors <= 67108864) return 32;
    return 64;
  }
  uint8_t spc = 1;
  uint64_t limit = maxClusters;
  uint64_t bytes = bytesPerSector;
  while (sectors > limit) {
    if (bytes > 65536) return kNoClusterSize;
    limit *= 2;
    bytes *= 2;
    spc = static_cast<uint8_t>(spc * 2);  // 8 bits wide: doubling 128 gives 0
  }
  return spc;
}

FatType FatTypeOfClusterCount(uint32_t clusters) {
  if (clusters <= fat::kFat12MaxClusters) return FatType::kFat12;
  return clusters <= fat::kFat16MaxClusters ? FatType::kFat16 : FatType::kFat32;
}

std::optional<VolumeLayout> PlanVolumeLayout(int64_t sectors, const VolumeRequest& request) {
  if (sectors <= 0 || sectors > 0xFFFFFFFF || request.sectorSize == 0) return std::nullopt;
  const auto count = static_cast<uint32_t>(sectors);
  FatType type = RequestedType(request.fatType, sectors);
  bool lowered = false;  // once lowered for too few clusters, never raised again
  for (;;) {
    uint32_t spc = ClusterSectors(type, count, request);
    if (spc == 0 && type == FatType::kFat16 && !lowered) {
      type = FatType::kFat32;  // too large for FAT16 clusters
      continue;
    }
    if (spc == 0 && type == FatType::kFat32) {
      type = FatType::kFat16;  // too small for FAT32 clusters
      lowered = true;
      continue;
    }
    std::optional<VolumeLayout> layout = LayoutOfType(type, count, spc, request);
    if (!layout) return std::nullopt;
    FatType counted = FatTypeOfClusterCount(layout->clusters);
    if (counted >= type) return layout;
    type = counted;
    lowered = true;
  }
}

}  // namespace trevik
