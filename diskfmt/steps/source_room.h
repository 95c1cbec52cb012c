#pragma once
// The Start pre-check's count of each source folder against the volume the
// Format step will make for its area: directory entries (long-name slots
// included) against each folder's limit, and clusters against the volume's
// free clusters, counted as the copier counts them.
#include <optional>
#include <string>

#include "diskfmt/copy/source_tally.h"
#include "diskfmt/format/area_plan.h"
#include "shared/platform/once_per_key.h"

namespace trevik {

struct DeviceRecord;
struct DeviceParamRecord;

// A batch's counts of its source folders, one for each folder and volume
// geometry, shared by the pre-checks of its disks.
using SourceTallies = OncePerKey<fatcopy::SourceTally>;

// Empty when every source fits its volume. Otherwise sets
// DEVERR_SOURCE_TOO_LARGE and gives the folder at fault and the limit, one
// line. `info`: the plan values a QD427 disk's info block will hold.
// `tallies`, when given, counts each folder once for every disk of the
// batch whose volume has the same geometry.
std::string CheckSourceRoom(DeviceRecord& record, const DeviceParamRecord& params,
                            const std::optional<InfoPlanValues>& info, SourceTallies* tallies = nullptr);

}  // namespace trevik
