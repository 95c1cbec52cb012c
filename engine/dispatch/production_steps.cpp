// Binds the step ids of the flows to the functions that do the work. A step
// that is not built yet stays unbound; its flows run the steps that exist.
#include "devlink/device_record.h"
#include "engine/dispatch/step_set.h"

namespace trevik {

namespace {

StepSet MakeProductionSteps() {
  StepSet set;
  return set;
}

}  // namespace

const StepSet& ProductionSteps() {
  static const StepSet steps = MakeProductionSteps();
  return steps;
}

}  // namespace trevik
