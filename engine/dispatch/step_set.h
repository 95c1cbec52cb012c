#pragma once
#include <array>
#include <functional>
#include <vector>

#include "engine/dispatch/flow.h"
#include "engine/dispatch/step_id.h"

namespace trevik {

struct DeviceRecord;

using StepFn = std::function<void(DeviceRecord&)>;

// The functions bound to the step ids. Every step a flow names is bound; a
// missing binding is a fault of the build, found by UnboundSteps (a test and
// the program's start-up look), and a flow never runs past it.
struct StepSet {
  std::array<StepFn, kStepCount> steps;

  const StepFn& operator[](StepId id) const { return steps[static_cast<size_t>(id)]; }
  StepFn& operator[](StepId id) { return steps[static_cast<size_t>(id)]; }
};

// The steps of the production engine and of the disk formats.
const StepSet& ProductionSteps();

// The steps that `flow` names and `steps` leaves without a function, each
// once, in flow order.
std::vector<StepId> UnboundSteps(const StepSet& steps, const Flow& flow);
// The same over every production flow and the Quick Test.
std::vector<StepId> UnboundSteps(const StepSet& steps);

}  // namespace trevik
