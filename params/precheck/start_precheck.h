#pragma once
#include <functional>
#include <string>

#include "devlink/device_record.h"
#include "params/device_param_record.h"
#include "params/precheck/source_measures.h"

namespace trevik {

// The check "Start" makes of every disk before it lets the disk go: turns
// the family's area sizes into the disk's partition plan (partitionBound1-3),
// checks that the plan fits the disk, measures the source folders and the
// CD image into the record's run-time sizes and checks that they fit their
// areas. The first failure sets one of DEVERR_PLAN_TOO_LARGE,
// DEVERR_SOURCE_UNREADABLE or DEVERR_SOURCE_TOO_LARGE and ends the check;
// the plan fields are written only when the plan itself is sound.
// Returns 1 when the disk passed. A disk whose controller code has no
// parameter family passes at once and nothing is written. When the disk is
// refused, `problem` (if given) names the rows or entries at fault and the
// rule they break; for unreadable sources every entry at fault, one line each.
//
// `audit`, when given, runs once the plan is written into the record, before
// the sources are measured: it judges the plan against what the disk's
// production steps will make of it, and a text it gives refuses the disk
// with DEVERR_PLAN_TOO_LARGE and becomes the `problem`.
using PlanAudit = std::function<std::string(const DeviceRecord& disk, const DeviceParamRecord& params)>;
int PreCheckDevice(DeviceRecord& disk, std::string* problem = nullptr, const PlanAudit& audit = {});

// The same against the given family record (the one of the disk's family).
int PreCheckDevice(DeviceRecord& disk, DeviceParamRecord& params, std::string* problem = nullptr,
                   const PlanAudit& audit = {});

// The same for one disk of a batch, whose pre-checks run at the same time:
// each source is measured once in `measures` for all of them, and the sizes
// go to `sizes` instead of the family's record, which the other disks' checks
// read meanwhile.
int PreCheckDevice(DeviceRecord& disk, const DeviceParamRecord& params, SourceMeasures& measures, MeasuredSizes& sizes,
                   std::string* problem = nullptr, const PlanAudit& audit = {});

}  // namespace trevik
