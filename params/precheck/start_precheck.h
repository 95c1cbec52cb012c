#pragma once
#include <string>

#include "devlink/device_record.h"
#include "params/device_param_record.h"

namespace trevik {

// The check "Start" makes of every disk before it lets the disk go: turns
// the family's area sizes into the disk's partition plan (partitionBound1-3),
// checks that the plan fits the disk, measures the source folders and the
// CD image into the record's run-time sizes and checks that they fit their
// areas. The first failure sets one of DEVERR_PLAN_TOO_LARGE,
// DEVERR_SOURCE_UNREADABLE or DEVERR_SOURCE_TOO_LARGE and ends the check;
// the plan fields are written only when the plan itself is sound.
// Returns 1 when the disk passed. A disk whose controller code has no
// parameter family passes at once and nothing is written. When a source is
// unreadable, or holds what a FAT volume cannot hold as it is, `problem` (if
// given) names every entry at fault and why, one line each.
int PreCheckDevice(DeviceRecord& disk, std::string* problem = nullptr);

// The same against the given family record (the one of the disk's family).
int PreCheckDevice(DeviceRecord& disk, DeviceParamRecord& params, std::string* problem = nullptr);

}  // namespace trevik
