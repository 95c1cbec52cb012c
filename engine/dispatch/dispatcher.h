#pragma once
#include "engine/dispatch/flow.h"
#include "engine/dispatch/step_set.h"

namespace trevik {

struct DeviceRecord;

// True when a step guarded by the full test may run: the stop flag is clear
// and the error word holds no bit but DEVERR_RESERVE_EXCEEDED.
bool MayRunStep(const DeviceRecord& record);

// Runs `flow` on the record with the functions of `steps`, then ends the job:
// phase 0, percent 0, and last runState 17 when the stop flag is set at that
// moment, else 255 (also after a failed step; the error word tells).
void RunFlow(const Flow& flow, const StepSet& steps, DeviceRecord& record);

// "Start": the production flow of the disk's family.
void RunStartFlow(DeviceRecord& record);

}  // namespace trevik
