#include "engine/dispatch/dispatcher.h"

#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/geometry_check.h"
#include "engine/common/job_end.h"
#include "shared/platform/debug_output.h"

namespace trevik {

namespace {

bool GatePasses(Gate gate, const DeviceRecord& record) {
  switch (gate) {
    case Gate::kFull: return MayRunStep(record);
    case Gate::kStopOnly: return !StopRequested();
    case Gate::kAlways: return true;
  }
  return false;
}

void RunGroup(const FlowGroup& group, const StepSet& steps, DeviceRecord& record) {
  for (const FlowStep& entry : group) {
    // A disk refused for its geometry gets only its refusal: no step runs
    // after it, not even one the flow always runs (the QD427 ClearBlk,
    // sensor and page-4 steps would find no info block and no area on it).
    if (record.geometryRefused) return;
    if (entry.applies && !entry.applies(record)) continue;
    if (!GatePasses(entry.gate, record)) {
      if (entry.onRefused == OnRefused::kEndGroup) return;
      continue;
    }
    if (entry.id != StepId::kNone) steps[entry.id](record);
  }
}

}  // namespace

bool MayRunStep(const DeviceRecord& record) {
  return !StopRequested() && (record.Errors() & ~uint32_t{DEVERR_RESERVE_EXCEEDED}) == 0;
}

void RunFlow(const Flow& flow, const StepSet& steps, DeviceRecord& record) {
  // A flow with a step this build left without a function runs no step: the
  // disk ends failed rather than passing without that step.
  const std::vector<StepId> unbound = UnboundSteps(steps, flow);
  for (StepId id : unbound) DebugOutput(std::string("Step without a function: ") + StepName(id));
  if (unbound.empty()) {
    for (const FlowGroup& group : flow) RunGroup(group, steps, record);
  } else {
    record.AddError(DEVERR_COMMAND);
  }
  record.SetPhase(PHASE_NONE, 0);
  EndJob(record);
}

void RunStartFlow(DeviceRecord& record) {
  const Flow& flow = StartFlowFor(record.chipCode);
  // The steps divide by and index with the disk's geometry: a geometry they
  // cannot work with ends the job before the first step.
  if (!flow.empty() && !RequireGeometry(record, kNeedSectors | kNeedBlocks | kNeedChips | kNeedZones)) {
    record.SetPhase(PHASE_NONE, 0);
    return EndJob(record);
  }
  RunFlow(flow, ProductionSteps(), record);
}

}  // namespace trevik
