#include "engine/bodies/worker_launch.h"

#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/erase/erase_disk.h"
#include "engine/restore/restore_bodies.h"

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

std::thread LaunchWorker(std::function<void(DeviceRecord&)> body, DeviceRecord& record) {
  return std::thread([body = std::move(body), &record] { body(record); });
}

}  // namespace trevik
