#include "diskfmt/steps/copy_files.h"

#include <vector>

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "diskfmt/copy/fat_copier.h"
#include "diskfmt/device_sectors.h"
#include "diskfmt/fat/volume_start.h"
#include "diskfmt/format/data_capacity.h"
#include "diskfmt/format/format_policy.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/format/info_plan_427.h"
#include "diskfmt/steps/autorun_area.h"
#include "diskfmt/steps/copy_progress.h"
#include "diskfmt/steps/disk_layout.h"
#include "diskfmt/steps/image_writer.h"
#include "params/device_param_record.h"
#include "params/file/param_path.h"
#include "params/precheck/plan_rows.h"

namespace trevik {

namespace {

bool On(char option) { return OptionValue(option) == '1'; }

// Families with an Autorun area that may receive a CD image.
bool HasImageArea(uint8_t chipCode) { return RecordFamilyOf(chipCode) != FAMILY_426; }

enum class VisitResult { kNext, kEndStep };

// The parameter key of an area's source and the volume it goes to, as a
// refusal names them.
struct AreaSource {
  const char* key;
  const char* volume;
};
AreaSource SourceOf(AreaKind kind) {
  switch (kind) {
    case AreaKind::kPublic1: return {"Pub1Folder", "the Public Area I volume"};
    case AreaKind::kSecurity: return {"SecFolder", "the Security Area volume"};
    case AreaKind::kPublic2: return {"Pub2Folder", "the Public Area II volume"};
    case AreaKind::kAutorunHalf: break;
  }
  return {"ISOFolder", "the FAT volume of the Autorun Area"};
}

// Checks the volume at `visit.base` and copies its folder into it.
VisitResult Visit(SectorDevice& device, DeviceRecord& record, const DeviceParamRecord& params, const CopyVisit& visit,
                  const CopyProgress& progress) {
  std::vector<uint8_t> buffer;
  const std::optional<VolumeStart> start = ReadVolumeStart(device, visit.base, buffer, record);
  if (!start) return VisitResult::kEndStep;
  const uint64_t bootLba = start->bootLba;
  if (!fat::IsFatBootSector(buffer.data(), true)) {
    record.AddError(DEVERR_DISK_FORMAT);
    return VisitResult::kEndStep;
  }
  if (visit.folder.empty()) return VisitResult::kNext;

  // The source must be smaller than the volume, both in bytes.
  uint64_t bytesPerSector = buffer[11] | (uint32_t{buffer[12]} << 8);
  uint64_t volumeBytes = uint64_t{fat::BootSectorTotalSectors(buffer.data())} * bytesPerSector;
  if (volumeBytes == 0) {
    record.AddError(DEVERR_DISK_FORMAT);
    return VisitResult::kEndStep;
  }
  if (visit.folderBytes >= volumeBytes) {
    const AreaSource source = SourceOf(visit.kind);
    record.NotePlanRefusal(WithPlanRows(
        TooLargeText(SourceText(visit.folder, source.key, visit.folderBytes), source.volume, volumeBytes), params,
        record.chipCode));
    record.AddError(DEVERR_COPY_SIZE);
    return VisitResult::kEndStep;
  }
  CopyFilesToFatPartition(device, kCopyWholeFolder, bootLba, progress, visit.folder, "", &record);
  if (record.Errors() & (DEVERR_COMMAND | DEVERR_DISK_FORMAT) || StopRequested()) return VisitResult::kEndStep;
  return VisitResult::kNext;
}

void CopyFilesStep(DeviceRecord& record) {
  DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  if (!params) return;
  std::optional<InfoPlanValues> info;
  if (RecordFamilyOf(record.chipCode) == FAMILY_427) {
    if (StopRequested()) return;
    info = ReadInfoPlanValues427(record);
    if (!info) {
      if (!StopRequested() && !(record.Errors() & DEVERR_COMMAND)) record.AddError(DEVERR_COPY_FAILED);
      return;
    }
  }
  DeviceRecordSectorDevice disk(record, UsesVendorSectorCommands(record.chipCode));
  LayoutBoundDevice device(disk, LayoutSectors(record));
  RunCopyFiles(device, record, *params, PlanCopyFiles(record, *params, info));
}

}  // namespace

CopyFilesPlan PlanCopyFiles(const DeviceRecord& record, const DeviceParamRecord& p,
                            const std::optional<InfoPlanValues>& info) {
  CopyFilesPlan plan;
  const uint8_t chip = record.chipCode;
  const FormatPolicy policy = FormatPolicyForChip(chip);
  const AreaPlan areas = PlanFormatAreas(record, FormatOptionsOf(p), policy,
                                         DataCapacitySectors(policy.capacity, record), info);
  const bool autorun = On(p.AutorunOption) && !On(p.Pub2Option);
  const std::string image = SourcePath(p.ISOFile);
  for (const PlannedArea& area : areas.areas) {
    CopyVisit visit;
    visit.kind = area.kind;
    visit.base = static_cast<uint64_t>(area.base);
    switch (area.kind) {
      case AreaKind::kPublic1:
        if (On(p.Pub1Option)) visit.folder = SourcePath(p.Pub1Folder), visit.folderBytes = p.pub1Bytes;
        break;  // visited (and checked) even without a folder
      case AreaKind::kSecurity:
        if (On(p.SecOption)) visit.folder = SourcePath(p.SecFolder), visit.folderBytes = p.secBytes;
        if (visit.folder.empty()) continue;
        break;
      case AreaKind::kPublic2:
        if (On(p.Pub2Option)) visit.folder = SourcePath(p.Pub2Folder), visit.folderBytes = p.pub2Bytes;
        if (visit.folder.empty()) continue;
        break;
      case AreaKind::kAutorunHalf:
        if (image.empty() || !autorun || On(p.CDFSOnly)) continue;
        visit.folder = SourcePath(p.ISOFolder), visit.folderBytes = p.isoFolderBytes;
        if (visit.folder.empty()) continue;
        break;
    }
    plan.anySource |= !visit.folder.empty();
    plan.visits.push_back(std::move(visit));
  }
  if (HasImageArea(chip) && autorun && !image.empty()) plan.imagePath = image;
  plan.anySource |= HasImageArea(chip) && On(p.AutorunOption) && !image.empty();
  plan.progressTotal = CopyProgressTotal(chip, p, false);
  return plan;
}

void RunCopyFiles(SectorDevice& device, DeviceRecord& record, const DeviceParamRecord& params,
                  const CopyFilesPlan& plan) {
  if (plan.anySource) record.SetPhase(PHASE_COPY_FILES, 0);
  uint64_t copied = 0;
  const CopyProgress progress{&copied, plan.progressTotal};
  for (const CopyVisit& visit : plan.visits)
    if (Visit(device, record, params, visit, progress) == VisitResult::kEndStep) return;

  if (!plan.imagePath.empty()) {
    std::optional<ImageArea> area = AutorunImageArea(record, params);
    ImageWriteResult result = area ? WriteImageOn(device, plan.imagePath, *area, copied,
                                                  CopyProgressTotal(record.chipCode, params, true), record)
                                   : ImageWriteResult::kFailed;
    if (result == ImageWriteResult::kStopped || (record.Errors() & DEVERR_COMMAND)) return;
    if (!area || result == ImageWriteResult::kTooLarge) {
      // The area the scans left is smaller than the one the plan was judged by.
      const uint64_t room = area ? (area->endLba - area->firstLba) * device.SectorSize() : 0;
      record.NotePlanRefusal(WithPlanRows(
          TooLargeText(SourceText(plan.imagePath, "ISOFile", params.isoFileBytes), "the Autorun Area", room), params,
          record.chipCode));
    }
    if (result != ImageWriteResult::kWritten) record.AddError(DEVERR_COPY_FAILED);
  }
  record.SetPercent(100);
}

void CopyFiles(DeviceRecord& record) { CopyFilesStep(record); }
void CopyFiles427(DeviceRecord& record) { CopyFilesStep(record); }
void CopyFilesJQMUFD(DeviceRecord& record) { CopyFilesStep(record); }

}  // namespace trevik
