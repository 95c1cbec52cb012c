#pragma once
#include <array>
#include <functional>

#include "engine/dispatch/step_id.h"

namespace trevik {

struct DeviceRecord;

using StepFn = std::function<void(DeviceRecord&)>;

// The functions bound to the step ids. An id without a function is a step
// that this build does not have yet: the flows test its gate and go on.
struct StepSet {
  std::array<StepFn, kStepCount> steps;

  const StepFn& operator[](StepId id) const { return steps[static_cast<size_t>(id)]; }
  StepFn& operator[](StepId id) { return steps[static_cast<size_t>(id)]; }
};

// The steps of the production engine and of the disk formats.
const StepSet& ProductionSteps();

}  // namespace trevik
