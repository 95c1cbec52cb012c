#pragma once
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"

namespace trevik {

// The last write of every worker body: runState 17 when the stop flag is set
// at this moment, else 255, stored with release ordering.
inline void EndJob(DeviceRecord& record) { record.SetRunState(StopRequested() ? RUN_STOPPED : RUN_DONE); }

}  // namespace trevik
