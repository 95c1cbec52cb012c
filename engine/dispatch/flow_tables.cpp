// The step orders of the four production flows and of the Quick Test.
#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/dispatch/flow.h"

namespace trevik {

namespace {

using S = StepId;
// Short names for the two weaker gates; an entry that names no gate gets Gate::kFull and
// OnRefused::kEndGroup from FlowStep's defaults.
constexpr Gate kStopOnly = Gate::kStopOnly;
constexpr Gate kAlways = Gate::kAlways;

// The stress test of the QD426 flow is left out on multi-plane flash.
bool NotMultiPlaneFlash(const DeviceRecord& record) { return !IsPlaneFlashType(record.flashType); }

// The flow is one group, so any refused entry with kEndGroup ends it. The test-only entries end it
// at a stop before the next step. CheckBadBlocks426 runs even when the error word holds bits, and
// on multi-plane flash the stress-test entry is left out altogether rather than refused.
const Flow kFlow426 = {{
    {S::kNone, kStopOnly},
    // A refused InitErase does not end the flow: the first scan is guarded
    // by the stop flag alone.
    {S::kInitEraseBlocks, Gate::kFull, OnRefused::kSkipStep},
    {S::kNone, kStopOnly},
    {S::kCheckBadBlocks426, kStopOnly},
    {S::kCheckBadBlocks},
    {S::kRunStressTest, Gate::kFull, OnRefused::kEndGroup, NotMultiPlaneFlash},
    {S::kNone, kStopOnly},
    {S::kEraseAllBlocks},
    {S::kUpdateUSBInfo},
    {S::kFormatFatVolume426},
    {S::kCopyFiles},
    {S::kCheckUSBInfo},
    {S::kCheckDiskFormat},
}};

// Only PreCheck421 ignores the error word; every later step needs the full test, and the first
// refusal ends the flow.
const Flow kFlow421 = {{
    {S::kPreCheck421, kStopOnly},
    {S::kInitEraseBlocks},
    {S::kCheckBadBlocks421},
    {S::kCheckBadBlocks},
    {S::kUpdateUSBInfo},
    {S::kRunStressTest},
    {S::kEraseAllBlocks},
    {S::kFormatFatVolume421},
    {S::kCopyFiles},
    {S::kClearBlocks421},
    {S::kCheckUSBInfo},
    {S::kCheckDiskFormat},
}};

// There are four groups. A stop during the first group ends only that group, ClearBlocks427 and
// VerifySensor then run anyway, both checks are skipped one by one, and UpdateUSBPage4Info runs
// last.
const Flow kFlow427 = {
    {
        {S::kInitEraseBlocks427},
        {S::kCheckBadBlocks427},
        {S::kUpdateUSBInfo427},
        {S::kRunStressTest427},
        {S::kEraseAllBlocks427},
        {S::kFormatFatVolume427},
        {S::kCopyFiles427},
    },
    {
        {S::kClearBlocks427, kAlways},
        {S::kVerifySensor, kAlways},
    },
    {
        {S::kCheckUSBInfo, Gate::kFull, OnRefused::kSkipStep},
        {S::kCheckDiskFormat, Gate::kFull, OnRefused::kSkipStep},
    },
    {
        {S::kUpdateUSBPage4Info, kAlways},
    },
};

const Flow kFlowJQMUFD = {{
    {S::kInitEraseBlocksJQMUFD},
    {S::kCheckBadBlocksJQMUFD},
    {S::kUpdateUSBInfoJQMUFD},
    {S::kRunStressTestJQMUFD},
    {S::kEraseAllBlocksJQMUFD},
    {S::kFormatFatVolumeJQMUFD},
    {S::kCopyFilesJQMUFD},
    {S::kCheckUSBInfo},
    {S::kCheckDiskFormat},
}};

// Error bits never stop a Quick Test step; a stop skips each remaining entry on its own.
const Flow kQuickTest = {{
    {S::kCheckUSBInfo, kStopOnly, OnRefused::kSkipStep},
    {S::kCheckDiskFormat, kStopOnly, OnRefused::kSkipStep},
    {S::kRunQuickStress, kStopOnly, OnRefused::kSkipStep},
}};

// It has no group, so it names no step.
const Flow kNoFlow = {};

}  // namespace

const Flow& StartFlowFor(uint8_t chipCode) {
  switch (FlowFamilyOf(chipCode)) {
    case FAMILY_426: return kFlow426;
    case FAMILY_421: return kFlow421;
    case FAMILY_427: return kFlow427;
    case FAMILY_JQMUFD: return kFlowJQMUFD;
    default: return kNoFlow;
  }
}

const Flow& QuickTestFlow() { return kQuickTest; }

std::vector<const Flow*> AllFlows() { return {&kFlow426, &kFlow421, &kFlow427, &kFlowJQMUFD, &kQuickTest}; }

}  // namespace trevik
