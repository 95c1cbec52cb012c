#pragma once
// The areas a disk gets for the partition plan the Start pre-check wrote
// into its record, as its production steps will make them: the bounds,
// password and hint the info-block step keeps, and the areas the Format
// step gives volumes (on QD427 from those bounds). Both come from the functions
// the steps themselves run, so the pre-check cannot judge another plan than
// the one the disk gets.
#include <optional>
#include <string>

#include "diskfmt/format/area_plan.h"
#include "engine/info/info_page_builder.h"

namespace trevik {

struct DiskPlan {
  std::optional<PlannedInfoBlock> info;  // nothing: the info-block step refuses the plan
  AreaPlan areas;                        // the Format step's areas, in write order
};

// The info-block bounds are fitted to the usable blocks the Start pre-check
// counts before the scans; the areas are those of a disk of any size.
DiskPlan PlanDisk(const DeviceRecord& record, const DeviceParamRecord& params);

// Empty when the disk gets every area its switches ask for as asked: a
// Security Area (SecOption 1) bounded in the info block with its password
// and hint and a volume of its own at that bound, Public Area II
// (Pub2Option 1) a volume of its own, an Autorun Area (AutorunOption 1
// without Public Area II, with a CD image to write) the first block the
// image writer needs, at
// least one FAT volume, and the info-block step and the Format step take
// the plan. Otherwise one line that names the rows and why no disk can
// carry them. The volumes' layout on the disk's geometry is
// left to the Format step, which refuses what it cannot lay out itself.
std::string DiskPlanProblem(const DeviceRecord& record, const DeviceParamRecord& params);

}  // namespace trevik
