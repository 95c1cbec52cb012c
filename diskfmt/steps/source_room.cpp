#include "diskfmt/steps/source_room.h"

#include "devlink/device_record.h"
#include "diskfmt/copy/fat_volume.h"
#include "diskfmt/copy/source_tally.h"
#include "diskfmt/fat/fat_layout.h"
#include "diskfmt/format/format_plan.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/steps/copy_files.h"
#include "params/device_param_record.h"

namespace trevik {
namespace {

using fatcopy::FatVolume;
using fatcopy::FolderSlots;

const char* AreaName(AreaKind kind) {
  switch (kind) {
    case AreaKind::kPublic1: return "Public Area I";
    case AreaKind::kSecurity: return "Security Area";
    case AreaKind::kPublic2: return "Public Area II";
    case AreaKind::kAutorunHalf: return "Autorun Area";
  }
  return "";
}

// The head of the last planned write to `lba`: what the sector holds once
// the Format step is done (the root is written again with its label).
const std::vector<uint8_t>* LastHeadAt(const DiskFormatPlan& plan, uint64_t lba) {
  const std::vector<uint8_t>* head = nullptr;
  for (const SectorWrite& w : plan.writes)
    if (w.lba == lba) head = &w.head;
  return head;
}

// Entries already in the root's first sector (its label).
uint32_t UsedRootSlots(const std::vector<uint8_t>* head) {
  uint32_t used = 0;
  while (head && (used + 1) * fat::kDirEntryBytes <= head->size() && (*head)[used * fat::kDirEntryBytes] != 0) ++used;
  return used;
}

// The volume as the copier will read it from its boot sector, with its root
// as the Format step leaves it and its free clusters.
struct VolumeRoom {
  FatVolume geometry;
  FolderSlots root = FolderSlots::FixedRoot(0, 0);
  uint32_t usedRootSlots = 0;
  uint64_t freeClusters = 0;
};

std::optional<VolumeRoom> RoomOf(const DiskFormatPlan& plan, const PlannedVolume& v) {
  const std::vector<uint8_t>* boot = LastHeadAt(plan, v.bootLba);
  VolumeRoom room;
  if (!boot || boot->size() < fat::kBootSectorBytes ||
      !fatcopy::ParseBootSector(boot->data(), v.bootLba, v.bootLba + v.layout.totalSectors, 512, &room.geometry))
    return std::nullopt;
  const FatVolume& g = room.geometry;
  const bool fixedRoot = g.type != fatcopy::FatType::Fat32;
  const uint64_t rootLba = v.bootLba + (fixedRoot ? g.rootSector : g.ClusterSector(g.rootCluster));
  room.usedRootSlots = UsedRootSlots(LastHeadAt(plan, rootLba));
  room.root = fixedRoot ? FolderSlots::FixedRoot(g.rootEntries, room.usedRootSlots)
                        : FolderSlots::InClusters(g.entriesPerCluster, room.usedRootSlots);
  // Clusters 0 and 1 are no data clusters; the FAT32 root holds one.
  room.freeClusters = g.clusterLimit - 2 - (fixedRoot ? 0 : 1);
  return room;
}

// `folder` counted into the volume: by `tallies` once for each folder and
// everything the count depends on.
fatcopy::SourceTally Tally(const std::string& folder, const VolumeRoom& room, SourceTallies* tallies) {
  const FatVolume& g = room.geometry;
  const auto count = [&] {
    return fatcopy::TallySource(folder, room.root, g.bytesPerCluster, g.entriesPerCluster);
  };
  if (!tallies) return count();
  const std::string key = std::to_string(room.root.IsFixedRoot() ? g.rootEntries : 0) + ' ' +
                          std::to_string(room.usedRootSlots) + ' ' + std::to_string(g.bytesPerCluster) + ' ' +
                          std::to_string(g.entriesPerCluster) + ' ' + folder;
  return tallies->Get(key, count);
}

}  // namespace

std::string CheckSourceRoom(DeviceRecord& record, const DeviceParamRecord& params,
                            const std::optional<InfoPlanValues>& info, SourceTallies* tallies) {
  FormatInputs in;
  in.fatType = static_cast<uint8_t>(params.FileSystem - 0x2E);  // as the flows call the Format step
  in.options = FormatOptionsOf(params);
  in.policy = FormatPolicyForChip(record.chipCode);
  in.info = info;
  const DiskFormatPlan plan = PlanDiskFormat(record, in);
  for (const CopyVisit& visit : PlanCopyFiles(record, params, info).visits) {
    if (visit.folder.empty()) continue;
    const PlannedVolume* volume = nullptr;
    for (const PlannedVolume& v : plan.volumes)
      if (v.area.kind == visit.kind && static_cast<uint64_t>(v.area.base) == visit.base) volume = &v;
    if (!volume) continue;  // the Format step refuses the area itself
    const std::optional<VolumeRoom> room = RoomOf(plan, *volume);
    if (!room) continue;
    const fatcopy::SourceTally tally = Tally(visit.folder, *room, tallies);
    std::string problem;
    if (!tally.fullFolder.empty()) {
      problem = tally.fullFolder + ": more than the " + std::to_string(tally.fullFolderLimit) +
                " directory entries (long names take one more for every 13 characters) a folder of the " +
                AreaName(visit.kind) + " volume holds";
    } else if (tally.clusters > room->freeClusters) {
      problem = visit.folder + ": needs " + std::to_string(tally.clusters) + " clusters of " +
                std::to_string(room->geometry.bytesPerCluster) + " bytes, the " + AreaName(visit.kind) +
                " volume has " + std::to_string(room->freeClusters);
    }
    if (!problem.empty()) {
      record.AddError(DEVERR_SOURCE_TOO_LARGE);
      return problem;
    }
  }
  return {};
}

}  // namespace trevik
