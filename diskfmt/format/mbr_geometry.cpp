#include "diskfmt/format/mbr_geometry.h"

#include <algorithm>
#include <cstring>

#include "diskfmt/fat/fat_layout.h"

namespace trevik {
namespace {

// Heads of the large rows; 255 also serves areas beyond the last row.
uint32_t LargeHeads(int64_t s, fat::TemplateSet set) {
  if (set == fat::TemplateSet::kB) return 255;
  if (s < 2064384) return 32;
  if (s < 4128768) return 64;
  if (s < 8257536) return 128;
  return 255;
}

}  // namespace

std::optional<MbrGeometry> PlanMbrGeometry(int64_t s, DiskKind kind, fat::TemplateSet set) {
  int64_t start, heads, cylinder, length;
  const int64_t t = (s - 63) / 63;
  if (s < kLargeAreaSectors) {
    heads = 16;
    if (kind == DiskKind::kRemovable) {
      start = 32;
      cylinder = ((s - 32) / 32 - 15) / 16 - 1;
      length = cylinder * 512 + 480;
    } else {
      start = 63;
      cylinder = (t - 15) / 16 - 1;
      length = cylinder * 1008 + 945;
    }
  } else {
    start = 63;
    heads = LargeHeads(s, set);
    cylinder = (t - heads + 1) / heads - (set == fat::TemplateSet::kA ? 1 : 0);
    length = (cylinder * heads + heads - 1) * 63;
  }
  // Too small for one whole cylinder: the table's formulas would wrap.
  if (s < 63 || cylinder < 0 || cylinder > 0xFFFF) return std::nullopt;
  // Set A keeps whole cylinders; set B fills the area behind the first track.
  if (set == fat::TemplateSet::kB) length = s - start;
  if (length <= 0 || start + length > s || length > 0xFFFFFFFF) return std::nullopt;
  return MbrGeometry{static_cast<uint32_t>(start), static_cast<uint32_t>(heads),
                     static_cast<uint32_t>(cylinder), static_cast<uint32_t>(length)};
}

void BuildMasterBootRecord(const MbrGeometry& g, fat::TemplateSet set, uint8_t out[512]) {
  std::memcpy(out, fat::MbrTemplate(set).data(), 512);
  auto* mbr = reinterpret_cast<fat::MasterBootRecord*>(out);
  fat::PartitionEntry& e = mbr->partitions[0];
  // CHS addresses end at cylinder 1023; larger partitions give the maximum.
  const uint32_t c = std::min<uint32_t>(g.endCylinder, 1023);
  e.endHead = static_cast<uint8_t>(g.heads - 1);
  e.endSector = static_cast<uint8_t>(g.start | ((c >> 2) & 0xC0));
  e.endCylinder = static_cast<uint8_t>(c);
  e.startLba = g.start;
  e.sectorCount = g.partitionSectors;
}

}  // namespace trevik
