#pragma once
// Placement of a volume behind its master boot record: the track offset of
// the boot sector, the CHS end of partition entry 1 and the partition length,
// from the size of the area the volume may fill.
#include <cstdint>
#include <optional>

#include "diskfmt/fat/boot_templates.h"

namespace trevik {

enum class DiskKind : uint8_t { kRemovable, kFixed };

struct MbrGeometry {
  uint32_t start = 0;            // sectors per track = LBA of the boot sector from the base
  uint32_t heads = 0;
  uint32_t endCylinder = 0;      // as computed; the entry holds at most 1023
  uint32_t partitionSectors = 0; // the length field = the volume's sector count
};

// Areas from this size on use the large-disk rows (63 sectors per track).
inline constexpr int64_t kLargeAreaSectors = 1032192;

// The geometry of an area of `areaSectors` sectors, or nothing when the area
// is too small for one cylinder or the partition would not fit in it.
std::optional<MbrGeometry> PlanMbrGeometry(int64_t areaSectors, DiskKind kind,
                                           fat::TemplateSet set);

// The master boot record of a volume with this geometry, over the set's template.
void BuildMasterBootRecord(const MbrGeometry& g, fat::TemplateSet set, uint8_t out[512]);

}  // namespace trevik
