#pragma once
// The system's device manager as the eject needs it: the devices present,
// each with its hardware ids and description, and the eject-and-remove of
// one of them. One implementation lists the disks of the emulated rig.
#include <optional>
#include <string>
#include <vector>

namespace trevik {

struct SystemDevice {
  std::vector<std::string> hardwareIds;  // empty: the device has no hardware-id property
  std::string enumeratorKey;             // its key below the USB enumerator, e.g. "VID_0B3E&PID_0530"
  std::string description;               // e.g. "MORLAN" for a disk bound to the bulk-only driver
  int handle = -1;                       // the implementation's own reference
};

class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  // Every present device; nullopt when the device list cannot be opened.
  virtual std::optional<std::vector<SystemDevice>> PresentDevices() = 0;
  // Asks the system to eject the device, then removes it: 0 on success, else
  // the implementation's non-zero error code.
  virtual int EjectAndRemove(const SystemDevice& device) = 0;
};

// The disks of the bound device-control library, as the system would list
// them: hardware id "USB\VID_xxxx&PID_yyyy" and the rig's description.
DeviceManager& SystemDeviceManager();

}  // namespace trevik
