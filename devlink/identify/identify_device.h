#pragma once
#include <atomic>
#include <cstdint>

namespace trevik {

struct DeviceRecord;

// What identification needs from outside the device link.
struct IdentifyOptions {
  // InitialErase of the QD421 parameter record: with '0', QD421 disks take
  // their capacity from the first partition entry like the other families.
  char qd421InitialErase = '0';
  // When set (the program closes while a disk is identified), the readiness
  // loop gives up at its next try as for a disk that never becomes ready.
  const std::atomic<bool>* cancel = nullptr;
};

// TEST UNIT READY tries before a disk that never becomes ready is given up
// (DEVERR_COMMAND), and the wait between two tries.
inline constexpr int kReadyTries = 100;
inline constexpr uint32_t kReadyRetryMs = 50;

// Probes the disk on record->portIndex and fills its record: controller code,
// link speed, INQUIRY texts, flash geometry, identity and zone tables from
// the info block, write protect, sector size and capacity. Call it on a
// freshly cleared record. A failed command ends it with DEVERR_COMMAND set;
// what was filled in before stays.
void IdentifyDevice(DeviceRecord* record, const IdentifyOptions& options = {});

}  // namespace trevik
