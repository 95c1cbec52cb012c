#pragma once
// The FAT rules of one volume: type, cluster size, reserved sectors and FAT
// size, computed from the volume's sector count and the formatter's options.
#include <cstdint>
#include <optional>

#include "diskfmt/fat/boot_templates.h"

namespace trevik {

enum class FatType : uint8_t { kFat12 = 1, kFat16 = 2, kFat32 = 3 };

// How a family rounds the sectors per FAT.
enum class FatRounding : uint8_t {
  kStandard,  // FAT16: multiple of 16 above 66,600 sectors, or of the flash unit; FAT32: of 16
  kNone,      // the plain formulas
};

// Sectors per cluster for `sectors` sectors: for FAT12/FAT16 the smallest
// power of two that keeps the count of clusters at or below maxClusters (0
// when that needs 256, 255 when it needs clusters above 64 KB); for FAT32 the
// usual FAT32 cluster-size table (0 at or below 66,600 sectors).
uint8_t GetSectorsPerCluster(uint8_t fatType, uint32_t sectors, uint32_t bytesPerSector,
                             uint32_t maxClusters);

// fatType argument of the format steps: 0 automatic, 1 FAT12, 2 FAT16, else FAT32.
struct VolumeRequest {
  uint8_t fatType = 0;
  uint16_t clusterBytes = 0;   // 0 automatic, 1 FAT16 at half the cluster limit, else fixed
  uint32_t sectorSize = 512;
  uint32_t startOffset = 0;    // sectors from the volume base to the boot sector (0, 32, 63)
  bool hasMbr = false;
  fat::TemplateSet templateSet = fat::TemplateSet::kB;
  FatRounding rounding = FatRounding::kStandard;
  uint8_t flashFlags = 0;      // bit 4: FATs end on the flash unit
};

struct VolumeLayout {
  FatType type = FatType::kFat16;
  uint32_t totalSectors = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t rootDirSectors = 0;  // FAT12/FAT16 root directory; 0 on FAT32
  uint32_t clusters = 0;        // data clusters, as every FAT reader counts them
};

// The layout of a volume of `sectors` sectors, or nothing when no FAT fits
// it (cluster size out of range, no room for a single data cluster). A type
// whose cluster count readers would take for a smaller type is replaced by
// the type that count gives.
std::optional<VolumeLayout> PlanVolumeLayout(int64_t sectors, const VolumeRequest& request);

// The type every FAT reader gives a volume of `clusters` data clusters.
FatType FatTypeOfClusterCount(uint32_t clusters);

}  // namespace trevik
