/*
 * Builds the FormatPolicy of each format step. FormatPolicyForChip chooses by record family: QD427
 * and JQMUFD get fixed policies, and every other code gets the FormatFatVolume policy, whose
 * fields also vary with the chip code.
 */
#include "diskfmt/format/format_policy.h"

#include "devlink/device_record.h"

namespace trevik {

FormatPolicy PolicyForFormatFatVolume(uint8_t chipCode) {
  FormatPolicy p;
  p.capacity = CapacityRule::kQd426And421;
  const bool qd421Record = RecordFamilyOf(chipCode) == FAMILY_421;
  // Chip codes below 0x12 and QD426 records use template set A, and all others use set B. Codes
  // below 0x12 also force the cluster argument to 1.
  p.templateSet = chipCode < 0x12 || RecordFamilyOf(chipCode) == FAMILY_426 ? fat::TemplateSet::kA
                                                                             : fat::TemplateSet::kB;
  p.forceClusterBytes1 = chipCode < 0x12;
  p.reduceByHiddenBound = HasHiddenArea(chipCode);
  // Only QD421 records drop Public Area II when an Autorun area exists and place a volume in the
  // Autorun half.
  p.pub2ExcludesAutorun = qd421Record;
  p.autorunHalf = qd421Record;
  return p;
}

FormatPolicy PolicyForFormatFatVolume427() {
  FormatPolicy p;
  p.capacity = CapacityRule::kQd427;
  p.firstVolume = FirstVolumeRule::kInfoBlock;
  p.pub2ExcludesAutorun = true;
  p.securityAtZeroWithoutBound2 = true;
  return p;
}

FormatPolicy PolicyForFormatFatVolumeJQMUFD() {
  FormatPolicy p;
  p.capacity = CapacityRule::kJqmUfd;
  p.rounding = FatRounding::kNone;
  p.pub2ExcludesAutorun = true;
  p.bootLabelFromVolumeId = true;
  return p;
}

FormatPolicy FormatPolicyForChip(uint8_t chipCode) {
  switch (RecordFamilyOf(chipCode)) {
    case FAMILY_427: return PolicyForFormatFatVolume427();
    case FAMILY_JQMUFD: return PolicyForFormatFatVolumeJQMUFD();
    default: return PolicyForFormatFatVolume(chipCode);
  }
}

}  // namespace trevik
