#pragma once
// The "CopyFiles" steps: every enabled area's source folder is copied into
// the FAT volume the Format step made for it, after its partition entry,
// boot sector and size have been checked; a CD image goes raw into the
// Autorun area. One percentage spans all areas and the image of the step.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diskfmt/format/area_plan.h"

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;
class SectorDevice;

// One volume the step visits: its base sector, and the folder copied into it
// with its byte total (no folder: the volume is only checked).
struct CopyVisit {
  AreaKind kind = AreaKind::kPublic1;
  uint64_t base = 0;
  std::string folder;
  uint64_t folderBytes = 0;
};

struct CopyFilesPlan {
  bool anySource = false;  // the step shows its phase
  std::vector<CopyVisit> visits;
  std::string imagePath;   // written into the Autorun area when not empty
  uint64_t progressTotal = 0;
};

// The volumes and image of the step, in order, from the volumes the Format
// step lays out for the same record (`info`: a QD427 disk's stored plan).
CopyFilesPlan PlanCopyFiles(const DeviceRecord& record, const DeviceParamRecord& params,
                            const std::optional<InfoPlanValues>& info);

// Runs the plan on `device`; the outcome is in the record.
void RunCopyFiles(SectorDevice& device, DeviceRecord& record, const DeviceParamRecord& params,
                  const CopyFilesPlan& plan);

// The steps of the flows: QD426 and QD421 (chip codes 0x80-0x8F, 0x10-0x1F),
// QD427 (0x20-0x2F; reads the disk's info block first), JQM-UFD (0x70-0x7F).
// They differ only in what the chip code selects.
void CopyFiles(DeviceRecord& record);
void CopyFiles427(DeviceRecord& record);
void CopyFilesJQMUFD(DeviceRecord& record);

}  // namespace trevik
