/*
 * Picks the worker body for a disk's Restore or Erase job from its record, and starts a chosen
 * body on a thread of its own.
 */
#include "engine/bodies/worker_launch.h"

#include "devlink/device_record.h"
#include "engine/common/flash_rules.h"
#include "engine/erase/erase_disk.h"
#include "engine/restore/restore_bodies.h"

namespace trevik {

WorkerBody RestoreBodyFor(const DeviceRecord& record) {
  if (record.flashType == 0x000E) return RestoreType0E;
  if (IsPlaneFlashType(record.flashType)) return RestoreType7X;
  return RestoreByPatterns;
}

WorkerBody EraseBodyFor(const DeviceRecord& record) {
  switch (RecordFamilyOf(record.chipCode)) {
    case FAMILY_427: return EraseDisk427;
    case FAMILY_JQMUFD: return EraseDiskJQMUFD;
    default: return EraseDisk;
  }
}

std::thread LaunchWorker(std::function<void(DeviceRecord&)> body, DeviceRecord& record) {
  // The record is captured by reference and the body is moved in, so the record must outlive the
  // thread.
  return std::thread([body = std::move(body), &record] { body(record); });
}

}  // namespace trevik
