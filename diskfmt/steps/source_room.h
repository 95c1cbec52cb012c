#pragma once
// The Start pre-check's count of each source folder against the volume the
// Format step will make for its area: directory entries (long-name slots
// included) against each folder's limit, and clusters against the volume's
// free clusters, counted as the copier counts them.
#include <optional>
#include <string>

#include "diskfmt/format/area_plan.h"

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;

// Empty when every source fits its volume. Otherwise sets
// DEVERR_SOURCE_TOO_LARGE and gives the folder at fault and the limit, one
// line. `info`: the plan values a QD427 disk's info block will hold.
std::string CheckSourceRoom(DeviceRecord& record, const DeviceParamRecord& params,
                            const std::optional<InfoPlanValues>& info);

}  // namespace trevik
