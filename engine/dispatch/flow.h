#pragma once
#include <vector>

#include "engine/dispatch/step_id.h"

namespace trevik {

struct DeviceRecord;

// What is tested before a step runs.
enum class Gate : uint8_t {
  kFull,      // the stop flag is clear and no error bit but 0x80 is set
  kStopOnly,  // the stop flag is clear
  kAlways,    // nothing: the step runs whatever the flag and the error word say
};

// What a refused test does.
enum class OnRefused : uint8_t {
  kEndGroup,  // the rest of the group is left out
  kSkipStep,  // only this step is left out
};

// One entry of a flow: a step (or StepId::kNone for a test alone), its test,
// and an optional condition on the disk that leaves the entry out altogether.
struct FlowStep {
  StepId id;
  Gate gate = Gate::kFull;
  OnRefused onRefused = OnRefused::kEndGroup;
  bool (*applies)(const DeviceRecord&) = nullptr;
};

// Groups run one after the other; a refused test ends only its own group, so
// a later group of steps that always run still runs.
using FlowGroup = std::vector<FlowStep>;
using Flow = std::vector<FlowGroup>;

// The production flow of the family that `chipCode` selects; empty for a code
// of no family.
const Flow& StartFlowFor(uint8_t chipCode);

// Quick Test: the info-block check, the disk-format check and the data test,
// each guarded by the stop flag only.
const Flow& QuickTestFlow();

// The four production flows and the Quick Test.
std::vector<const Flow*> AllFlows();

}  // namespace trevik
