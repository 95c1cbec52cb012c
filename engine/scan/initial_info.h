#pragma once
// The initial info-block writers that the logical-to-physical scans call
// after erasing blocks 0 and 1, so the controller rebuilds its tables from a
// valid block. They belong to the info-block steps; the step table binds
// them here (BindInitialInfoWriter). A scan whose writer is not bound goes on
// without writing one.
namespace trevik {

struct DeviceRecord;

enum class InitialInfo { k421, k427, kJQMUFD };

using InitialInfoWriter = void (*)(DeviceRecord&);

void BindInitialInfoWriter(InitialInfo family, InitialInfoWriter writer);

// Runs the bound writer of `family`. The scans call it whatever the stop flag
// holds: a stop must never leave blocks 0 and 1 blank.
void WriteInitialInfo(InitialInfo family, DeviceRecord& record);

}  // namespace trevik
