#pragma once
// The formatter's planner: every sector a format step writes, computed from
// the record's geometry and plan, the family's options and the step's
// arguments, without touching a device.
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "diskfmt/format/area_plan.h"
#include "diskfmt/format/volume_layout.h"

namespace trevik {

// `sectors` sectors from `lba` hold `head` followed by zeros.
struct SectorWrite {
  uint64_t lba = 0;
  uint32_t sectors = 0;
  std::vector<uint8_t> head;
};

struct PlannedVolume {
  PlannedArea area;
  uint64_t bootLba = 0;
  VolumeLayout layout;
  uint32_t serial = 0;
};

struct DiskFormatPlan {
  std::vector<SectorWrite> writes;     // in write order
  std::vector<PlannedVolume> volumes;  // the volumes those writes make
  bool refused = false;                // a volume could not be laid out; the step fails
};

struct FormatInputs {
  uint8_t fatType = 0;
  uint16_t clusterBytes = 0;
  char bootLabel[11] = {};  // blank-padded, as the boot sectors get it
  FamilyFormatOptions options;
  FormatPolicy policy;
  std::optional<InfoPlanValues> info;  // QD427 only
  uint32_t timeSeconds = 0;            // seeds the volume serial number
  std::tm localTime{};                 // stamps the label entry
};

// The plan for the whole disk. The volumes before a refused one are planned
// in full, as the step writes them before it fails.
DiskFormatPlan PlanDiskFormat(const DeviceRecord& record, const FormatInputs& inputs);

// The boot-sector label of a label argument: up to 11 characters, ending at
// a 0 or 0xCC byte, blank-padded; "NO NAME" when nothing is left.
void BootLabelOf(const char* text, size_t length, char out[11]);

}  // namespace trevik
