/*
 * Plans every sector a format writes, without a device. PlanDiskFormat checks the sector size,
 * takes the capacity and the area list, and seeds one serial from the time. For each area
 * PlanVolume appends the boot record, boot region (plus a FAT32 backup), both FAT copies, a zeroed
 * root and an optional label entry as SectorWrites, and records the resulting PlannedVolume. A
 * volume that cannot be laid out stops the loop with refused set.
 */
#include "diskfmt/format/format_plan.h"

#include <cstring>

#include "devlink/device_record.h"
#include "diskfmt/format/boot_region.h"
#include "diskfmt/format/mbr_geometry.h"

namespace trevik {
namespace {

constexpr uint32_t kFat16RootBytes = 512 * 32;
// At 512-byte sectors this zeroes 64 sectors.
constexpr uint32_t kFat32RootBytes = 32768;  // the first cluster of the root written as zeros
constexpr uint32_t kBackupBootOffset = 6;

// A power of two from 512 to 4096. For example 2048 passes, and 1536 fails because 1536 & 1535 is
// 1024.
bool UsableSectorSize(uint32_t s) { return s >= 512 && s <= 4096 && (s & (s - 1)) == 0; }

// Appends the writes of one area's volume; false when it cannot be laid out.
bool PlanVolume(const DeviceRecord& r, const FormatInputs& in, const PlannedArea& area,
                uint32_t serialBase, DiskFormatPlan& plan) {
  const uint32_t sectorSize = r.sectorSize;
  const fat::TemplateSet set = in.policy.templateSet;
  std::vector<SectorWrite> writes;

  VolumeRequest request;
  request.fatType = in.fatType;
  // The oldest controllers get 1 as the cluster-byte argument, whatever the step was given.
  request.clusterBytes = in.policy.forceClusterBytes1 ? 1 : in.clusterBytes;
  request.sectorSize = sectorSize;
  request.templateSet = set;
  request.rounding = in.policy.rounding;
  request.flashFlags = r.flashFlags;

  int64_t volumeSectors = area.sectors;
  uint64_t bootLba = static_cast<uint64_t>(area.base);
  // The boot record takes the area's first sector. The boot sector moves start sectors further in,
  // and the volume shrinks to the partition's size.
  if (area.mbr) {
    std::optional<MbrGeometry> g = PlanMbrGeometry(area.sectors, *area.mbr, set);
    if (!g) return false;
    SectorWrite mbr{bootLba, 1, std::vector<uint8_t>(512)};
    BuildMasterBootRecord(*g, set, mbr.head.data());
    writes.push_back(std::move(mbr));
    request.hasMbr = true;
    request.startOffset = g->start;
    bootLba += g->start;
    volumeSectors = g->partitionSectors;
  }
  std::optional<VolumeLayout> layout = PlanVolumeLayout(volumeSectors, request);
  if (!layout) return false;

  BootFields fields;
  fields.sectorSize = sectorSize;
  fields.startOffset = request.startOffset;
  fields.hasMbr = request.hasMbr;
  fields.serial = serialBase + area.serialIncrement;
  fields.templateSet = set;
  std::memcpy(fields.label, in.bootLabel, 11);
  std::vector<uint8_t> boot = BuildBootRegion(*layout, fields);
  const bool fat32 = layout->type == FatType::kFat32;
  if (fat32) {
    // The three-sector region is written again 6 sectors later, matching backupBootSector in the
    // boot sector.
    writes.push_back({bootLba, 3, boot});
    writes.push_back({bootLba + kBackupBootOffset, 3, boot});
  } else {
    writes.push_back({bootLba, 1, boot});
  }

  const uint64_t fat1 = bootLba + layout->reservedSectors;
  const std::vector<uint8_t> head = FatHead(layout->type);
  writes.push_back({fat1, layout->sectorsPerFat, head});
  // Both FAT copies begin with the same head and are zero after it.
  writes.push_back({fat1 + layout->sectorsPerFat, layout->sectorsPerFat, head});

  const uint64_t root = fat1 + 2ull * layout->sectorsPerFat;
  // 512 entries of 32 bytes make 16384 bytes, which is 32 sectors at 512 bytes or 4 at 4096.
  const uint32_t rootSectors = (fat32 ? kFat32RootBytes : kFat16RootBytes) / sectorSize;
  writes.push_back({root, rootSectors, {}});
  char label[11];
  // The same range is written again with the label entry at its head, which overwrites the zeroes
  // of the write before.
  if (NormaliseLabel(in.options.volumeId, sizeof in.options.volumeId, label))
    writes.push_back({root, rootSectors, LabelEntry(label, in.localTime)});

  plan.writes.insert(plan.writes.end(), std::make_move_iterator(writes.begin()),
                     std::make_move_iterator(writes.end()));
  plan.volumes.push_back({area, bootLba, *layout, fields.serial});
  return true;
}

}  // namespace

void BootLabelOf(const char* text, size_t length, char out[11]) {
  // Eight letters padded to 11 with blanks.
  if (!NormaliseLabel(text, length, out)) std::memcpy(out, "NO NAME    ", 11);
}

DiskFormatPlan PlanDiskFormat(const DeviceRecord& r, const FormatInputs& in) {
  DiskFormatPlan plan;
  // A refused plan returns with no writes.
  if (!UsableSectorSize(r.sectorSize)) return plan.refused = true, plan;
  const int64_t capacity = DataCapacitySectors(in.policy.capacity, r);
  AreaPlan areas = PlanFormatAreas(r, in.options, in.policy, capacity, in.info);
  const uint32_t serialBase = VolumeSerialFromTime(in.timeSeconds);
  for (const PlannedArea& area : areas.areas)
    if (!PlanVolume(r, in, area, serialBase, plan)) return plan.refused = true, plan;
  // Reached only when every listed area was planned; refusal then comes from the area plan alone.
  plan.refused = areas.refused;
  return plan;
}

}  // namespace trevik
