#pragma once
// What sets the three format steps apart: template set, capacity rule, FAT
// rounding, first-volume rule and the further areas they know. Everything
// else (geometry, FAT rules, write order, verification) is shared.
#include <cstdint>

#include "diskfmt/fat/boot_templates.h"
#include "diskfmt/format/data_capacity.h"
#include "diskfmt/format/volume_layout.h"

namespace trevik {

enum class FirstVolumeRule : uint8_t {
  kPlanBounds,  // from partitionBound1/2 of the record (and Pub1Blk)
  kInfoBlock,   // from the plan values stored in the disk's info block (QD427)
};

struct FormatPolicy {
  CapacityRule capacity = CapacityRule::kQd426And421;
  fat::TemplateSet templateSet = fat::TemplateSet::kB;
  bool forceClusterBytes1 = false;    // the oldest controllers
  FatRounding rounding = FatRounding::kStandard;
  FirstVolumeRule firstVolume = FirstVolumeRule::kPlanBounds;
  bool reduceByHiddenBound = false;   // Public Area I loses partitionBound3 blocks
  bool pub2ExcludesAutorun = false;   // no Public Area II on a disk with an Autorun area
  bool autorunHalf = false;           // a FAT volume in the second half of the Autorun area
  bool securityAtZeroWithoutBound2 = false;  // a Security Area without Public Area I at LBA 0
  bool bootLabelFromVolumeId = false; // the label argument is the 11-byte VolumeID field
};

FormatPolicy PolicyForFormatFatVolume(uint8_t chipCode);
FormatPolicy PolicyForFormatFatVolume427();
FormatPolicy PolicyForFormatFatVolumeJQMUFD();
// The policy of the format step a disk's flow runs, by its controller code.
FormatPolicy FormatPolicyForChip(uint8_t chipCode);

}  // namespace trevik
