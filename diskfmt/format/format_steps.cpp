/*
 * Entry points of the three format steps. Each builds FormatInputs from its arguments, its policy,
 * the family's parameter record and the current time, then opens a sector device on the record.
 * FormatDiskOn plans the disk, writes the plan and records errors. The QD427 step reads the info
 * block first and writes nothing without it.
 */
#include "diskfmt/format/format_steps.h"

#include <cstring>
#include <ctime>

#include "devlink/device_record.h"
#include "diskfmt/device_sectors.h"
#include "diskfmt/format/data_capacity.h"
#include "diskfmt/format/info_plan_427.h"
#include "params/device_param_record.h"
#include "params/precheck/plan_rows.h"

namespace trevik {
namespace {

// One time value seeds the serial and stamps the label entry, so the two agree.
void StampNow(FormatInputs& in) {
  const std::time_t now = std::time(nullptr);
  in.timeSeconds = static_cast<uint32_t>(now);
  localtime_r(&now, &in.localTime);
}

FormatInputs InputsFor(uint8_t fatType, uint16_t clusterBytes, const char* label,
                       size_t labelLength, const FormatPolicy& policy,
                       const DeviceParamRecord* params) {
  FormatInputs in;
  in.fatType = fatType;
  in.clusterBytes = clusterBytes;
  // A null label becomes an empty one and so "NO NAME".
  BootLabelOf(label ? label : "", label ? labelLength : 0, in.bootLabel);
  in.policy = policy;
  // Without a parameter record every option keeps its default of '0'.
  if (params) in.options = FormatOptionsOf(*params);
  StampNow(in);
  return in;
}

}  // namespace

FamilyFormatOptions FormatOptionsOf(const DeviceParamRecord& p) {
  FamilyFormatOptions o;
  o.diskType = OptionValue(p.DiskType);
  o.secOption = OptionValue(p.SecOption);
  o.pub2Option = OptionValue(p.Pub2Option);
  o.autorunOption = OptionValue(p.AutorunOption);
  o.cdfsOnly = OptionValue(p.CDFSOnly);
  o.lun0Autorun = OptionValue(p.LUN0Autorun);
  o.pub1Blk = p.Pub1Blk;
  o.secBlk = p.SecBlk;
  std::memcpy(o.volumeId, p.VolumeID, sizeof o.volumeId);
  return o;
}

// The writes run even for a refused plan, because the volumes before the refused one were planned
// in full. The refusal note is added only when those writes finished and a parameter record
// exists. It reports the capacity as sectors times 512 bytes, or 0 when the capacity is not
// positive.
WriteOutcome FormatDiskOn(SectorDevice& device, DeviceRecord& record, const FormatInputs& inputs) {
  record.SetPhase(PHASE_FORMAT);
  const DiskFormatPlan plan = PlanDiskFormat(record, inputs);
  const WriteOutcome outcome = WriteSectorPlan(device, plan.writes);
  if (outcome == WriteOutcome::kDone && plan.refused) {
    if (const DeviceParamRecord* params = ParamRecordForChip(record.chipCode)) {
      const int64_t sectors = DataCapacitySectors(inputs.policy.capacity, record);
      record.NotePlanRefusal(WithPlanRows("the Format step cannot lay out the areas of this plan on the disk's " +
                                              std::to_string(sectors > 0 ? sectors * 512 : 0) +
                                              " bytes left after the scans",
                                          *params, record.chipCode));
    }
  }
  // Other write outcomes add no error here.
  if (outcome == WriteOutcome::kMismatch || (outcome == WriteOutcome::kDone && plan.refused))
    record.AddError(DEVERR_FORMAT_WRITE);
  return outcome;
}

void FormatFatVolume(uint8_t fatType, uint16_t clusterBytes, const char* bootLabel,
                     DeviceRecord& record) {
  FormatInputs in = InputsFor(fatType, clusterBytes, bootLabel,
                              bootLabel ? std::strlen(bootLabel) : 0,
                              PolicyForFormatFatVolume(record.chipCode),
                              ParamRecordForChip(record.chipCode));
  DeviceRecordSectorDevice device(record, UsesVendorSectorCommands(record.chipCode));
  FormatDiskOn(device, record, in);
}

void FormatFatVolume427(uint8_t fatType, uint16_t clusterBytes, const char* bootLabel,
                        DeviceRecord& record) {
  record.SetPhase(PHASE_FORMAT);
  // Without a valid info block the disk's plan is unknown: nothing is written.
  std::optional<InfoPlanValues> info = ReadInfoPlanValues427(record);
  // A missing info block leaves the step with only the phase set.
  if (!info) return;
  FormatInputs in = InputsFor(fatType, clusterBytes, bootLabel,
                              bootLabel ? std::strlen(bootLabel) : 0,
                              PolicyForFormatFatVolume427(), &g_param427);
  in.info = info;
  DeviceRecordSectorDevice device(record, UsesVendorSectorCommands(record.chipCode));
  FormatDiskOn(device, record, in);
}

void FormatFatVolumeJQMUFD(uint8_t fatType, uint16_t clusterBytes, const char* labelField,
                           DeviceRecord& record) {
  // The label is the fixed 11-byte VolumeID field, so its length is 11 rather than found by
  // strlen. This device is opened with false in place of the vendor-command check the other steps
  // make.
  FormatInputs in = InputsFor(fatType, clusterBytes, labelField, 11,
                              PolicyForFormatFatVolumeJQMUFD(), &g_paramJQMUFD);
  DeviceRecordSectorDevice device(record, false);
  FormatDiskOn(device, record, in);
}

}  // namespace trevik
