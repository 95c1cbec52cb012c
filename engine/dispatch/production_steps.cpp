// Binds the step ids of the flows to the functions that do the work; every
// step of every flow has one (UnboundSteps finds one that has not).
#include <algorithm>
#include <cstring>
#include <string>

#include "devlink/device_record.h"
#include "diskfmt/format/check_disk_format.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/steps/copy_files.h"
#include "engine/clearblk/status_and_clear_steps.h"
#include "engine/dispatch/step_set.h"
#include "engine/erase/erase_steps.h"
#include "engine/info/info_steps.h"
#include "engine/scan/scan_steps.h"
#include "engine/sensor/verify_sensor.h"
#include "engine/stress/stress_tests.h"
#include "params/device_param_record.h"

namespace trevik {

namespace {

// The boot-sector label of a format step: the VolumeID of the family record
// the step reads for this disk, the one its root-directory label entry gets
// too, so that the two agree as fsck.fat asks ("NO NAME" when it is blank).
std::string VolumeLabelText(const DeviceRecord& r) {
  const DeviceParamRecord* params = ParamRecordForChip(r.chipCode);
  if (!params) return {};
  return std::string(params->VolumeID, strnlen(params->VolumeID, sizeof params->VolumeID));
}

// The format steps take the FAT type as the family's FileSystem character
// minus 0x2E: '0' gives 2 (FAT16), '1' gives 3 (FAT32).
uint8_t FatTypeOf(const DeviceParamRecord& params) {
  return static_cast<uint8_t>(OptionValue(params.FileSystem) - 0x2E);
}

StepSet MakeProductionSteps() {
  StepSet set;
  using S = StepId;
  set[S::kPreCheck421] = PreCheck421;
  set[S::kInitEraseBlocks] = InitEraseBlocks;
  set[S::kCheckBadBlocks426] = CheckBadBlocks426;
  set[S::kCheckBadBlocks421] = CheckBadBlocks421;
  set[S::kCheckBadBlocks] = CheckBadBlocks;
  set[S::kRunStressTest] = RunStressTest;
  set[S::kEraseAllBlocks] = EraseAllBlocks;
  set[S::kUpdateUSBInfo] = UpdateUSBInfo;
  set[S::kFormatFatVolume426] = [](DeviceRecord& r) {
    FormatFatVolume(FatTypeOf(g_param426), 0, VolumeLabelText(r).c_str(), r);
  };
  set[S::kFormatFatVolume421] = [](DeviceRecord& r) {
    FormatFatVolume(FatTypeOf(g_param421), 0, VolumeLabelText(r).c_str(), r);
  };
  set[S::kCopyFiles] = CopyFiles;
  set[S::kClearBlocks421] = ClearBlocks421;

  set[S::kInitEraseBlocks427] = InitEraseBlocks427;
  set[S::kCheckBadBlocks427] = CheckBadBlocks427;
  set[S::kRunStressTest427] = RunStressTest427;
  set[S::kUpdateUSBInfo427] = UpdateUSBInfo427;
  set[S::kEraseAllBlocks427] = EraseAllBlocks427;
  set[S::kFormatFatVolume427] = [](DeviceRecord& r) {
    FormatFatVolume427(FatTypeOf(g_param427), 0, VolumeLabelText(r).c_str(), r);
  };
  set[S::kCopyFiles427] = CopyFiles427;
  set[S::kClearBlocks427] = ClearBlocks427;
  set[S::kVerifySensor] = VerifySensor;
  set[S::kUpdateUSBPage4Info] = UpdateUSBPage4Info;

  set[S::kInitEraseBlocksJQMUFD] = InitEraseBlocksJQMUFD;
  set[S::kCheckBadBlocksJQMUFD] = CheckBadBlocksJQMUFD;
  set[S::kRunStressTestJQMUFD] = RunStressTestJQMUFD;
  set[S::kUpdateUSBInfoJQMUFD] = UpdateUSBInfoJQMUFD;
  set[S::kEraseAllBlocksJQMUFD] = EraseAllBlocksJQMUFD;
  set[S::kFormatFatVolumeJQMUFD] = [](DeviceRecord& r) {
    FormatFatVolumeJQMUFD(FatTypeOf(g_paramJQMUFD), 0, g_paramJQMUFD.VolumeID, r);
  };
  set[S::kCopyFilesJQMUFD] = CopyFilesJQMUFD;

  set[S::kCheckUSBInfo] = CheckUSBInfo;
  set[S::kCheckDiskFormat] = CheckDiskFormat;
  set[S::kRunQuickStress] = RunQuickStress;
  return set;
}

}  // namespace

const StepSet& ProductionSteps() {
  static const StepSet steps = MakeProductionSteps();
  return steps;
}

std::vector<StepId> UnboundSteps(const StepSet& steps, const Flow& flow) {
  std::vector<StepId> unbound;
  for (const FlowGroup& group : flow)
    for (const FlowStep& entry : group)
      if (entry.id != StepId::kNone && !steps[entry.id] &&
          std::find(unbound.begin(), unbound.end(), entry.id) == unbound.end())
        unbound.push_back(entry.id);
  return unbound;
}

std::vector<StepId> UnboundSteps(const StepSet& steps) {
  std::vector<StepId> unbound;
  for (const Flow* flow : AllFlows())
    for (StepId id : UnboundSteps(steps, *flow))
      if (std::find(unbound.begin(), unbound.end(), id) == unbound.end()) unbound.push_back(id);
  return unbound;
}

}  // namespace trevik
