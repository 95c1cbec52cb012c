#include "engine/bodies/test_bodies.h"

#include "devlink/commands/device_commands.h"
#include "devlink/device_record.h"
#include "devlink/stop_flag.h"
#include "engine/common/geometry_check.h"
#include "engine/common/job_end.h"
#include "engine/common/step_buffer.h"
#include "engine/dispatch/dispatcher.h"
#include "shared/platform/clock.h"

namespace trevik {

void RunLedTest(DeviceRecord& record) {
  // A page size the buffer cannot be divided into gives no read size: the
  // job ends at once with the geometry error instead of waiting for a stop.
  if (!RequireGeometry(record, kNeedPages | kNeedBlocks)) return record.SetRunState(RUN_DONE);
  StepBuffer buffer;
  const auto pages = static_cast<uint16_t>(kChunkBytes / record.pageSize);
  const uint32_t block2 = 2u * record.blockStride;
  while (!StopRequested()) {
    for (int i = 0; i < 2; ++i)
      if (!StopRequested()) ReadPages(block2, pages, buffer.data(), 0, &record);
    SleepMs(100);
  }
  record.SetRunState(RUN_DONE);
}

void RunQuickTest(DeviceRecord& record) {
  if (!RequireGeometry(record, kNeedSectors | kNeedBlocks)) {
    record.SetPhase(PHASE_NONE, 0);
    return EndJob(record);
  }
  RunFlow(QuickTestFlow(), ProductionSteps(), record);
}

}  // namespace trevik
