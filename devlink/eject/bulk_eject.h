#pragma once
// The console's Eject: removes the disks of a hardware id from the system,
// together with the disks bound to the bulk-only driver Morlan.
#include <string>

#include "devlink/eject/device_manager.h"

namespace trevik {

// Ejects and removes every present device that lists `hardwareId` among its
// hardware ids (compared without regard to case). Returns the last eject's
// error (0 when all went well), or 1 when the device list cannot be opened.
int EjectDeviceByHardwareId(DeviceManager& manager, const std::string& hardwareId);

// Ejects the devices of `hardwareId`, then the ones Morlan.inf in the
// program's folder names, or with DeviceCount "NonChk" the present devices
// described "MORLAN" (at most 99 ids, each once). Returns the last
// EjectDeviceByHardwareId result, 0 when Morlan.inf gives no DeviceCount.
int EjectBulkDevices(const std::string& hardwareId, DeviceManager& manager = SystemDeviceManager());

// The "NonChk" search: "USB\" and the enumerator key of each device
// described "MORLAN", in the order found, without duplicates (ignoring
// case), at most 99.
std::vector<std::string> BulkDriverHardwareIds(const std::vector<SystemDevice>& devices);

}  // namespace trevik
