#pragma once
// The console's Eject: removes the disks of a hardware id from the system,
// together with the disks bound to the bulk-only driver Morlan.
#include <string>

#include "devlink/eject/device_manager.h"

namespace trevik {

// What the ejects of one command did, for telling the operator when
// nothing was ejected.
struct EjectTally {
  bool listOpened = true;  // false when a device list could not be opened
  int matched = 0;         // devices that listed a wanted id
  int ejected = 0;         // of those, ejected and removed without an error
};

// Ejects and removes every present device that lists `hardwareId` among its
// hardware ids (compared without regard to case). Returns the last eject's
// error (0 when all went well), or 1 when the device list cannot be opened.
// Adds what it did to `tally` when one is given.
int EjectDeviceByHardwareId(DeviceManager& manager, const std::string& hardwareId, EjectTally* tally = nullptr);

// Ejects the devices of `hardwareId`, then the ones Morlan.inf in the
// program's folder names, or with DeviceCount "NonChk" the present devices
// described "MORLAN" (at most 99 ids, each once). Returns the last
// EjectDeviceByHardwareId result, 0 when Morlan.inf gives no DeviceCount.
int EjectBulkDevices(const std::string& hardwareId, DeviceManager& manager = SystemDeviceManager(),
                     EjectTally* tally = nullptr);

// The "NonChk" search: "USB\" and the enumerator key of each device
// described "MORLAN", in the order found, without duplicates (ignoring
// case), at most 99.
std::vector<std::string> BulkDriverHardwareIds(const std::vector<SystemDevice>& devices);

}  // namespace trevik
