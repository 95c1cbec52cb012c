#include "engine/bodies/worker_launch.h"

#include "devlink/device_record.h"
#include "engine/bodies/test_bodies.h"
#include "engine/common/flash_rules.h"
#include "engine/dispatch/dispatcher.h"
#include "engine/erase/erase_disk.h"
#include "engine/restore/restore_bodies.h"
#include "engine/scan/scan_steps.h"

namespace trevik {

WorkerBody RestoreBodyFor(const DeviceRecord& record) {
  if (record.flashType == 0x000E) return RestoreType0E;
  if (IsMultiPlaneFlash(record)) return RestoreType7X;
  return RestoreByPatterns;
}

WorkerBody EraseBodyFor(const DeviceRecord& record) {
  switch (record.chipCode >> 4) {
    case 0x2: return EraseDisk427;
    case 0x7: return EraseDiskJQMUFD;
    default: return EraseDisk;
  }
}

std::thread LaunchWorker(WorkerBody body, DeviceRecord& record) {
  return std::thread([body, &record] { body(record); });
}

std::thread LaunchStartFlow(DeviceRecord& record) { return LaunchWorker(RunStartFlow, record); }
std::thread LaunchLedTest(DeviceRecord& record) { return LaunchWorker(RunLedTest, record); }
std::thread LaunchQuickTest(DeviceRecord& record) { return LaunchWorker(RunQuickTest, record); }
std::thread LaunchRestore(DeviceRecord& record) { return LaunchWorker(RestoreBodyFor(record), record); }
std::thread LaunchErase(DeviceRecord& record) { return LaunchWorker(EraseBodyFor(record), record); }
std::thread LaunchScanBlock(DeviceRecord& record) { return LaunchWorker(RunScanBlock, record); }

}  // namespace trevik
