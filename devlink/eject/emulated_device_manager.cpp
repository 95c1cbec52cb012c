/*
 * Lists and ejects the emulated rig's disks by looking up emulator exports in the bound
 * device-control library each time they are needed. Each plugged port becomes one device whose
 * single hardware id is "USB\" plus its VID/PID key. Its handle is the port number, which
 * EjectAndRemove later passes back to the emulator.
 */
#include <dlfcn.h>

#include <cstdio>

#include "devlink/devlnk_api.h"
#include "devlink/eject/device_manager.h"
#include "devlink/emulator/emulator_control.h"

namespace trevik {
namespace {

class EmulatedDeviceManager : public DeviceManager {
 public:
  std::optional<std::vector<SystemDevice>> PresentDevices() override {
    auto portCount = Export<int (*)()>("DEVLNK_EmuPortCount");
    auto diskInfo = Export<int (*)(uint8_t, DevLnkEmuDiskInfo*)>("DEVLNK_EmuGetDiskInfo");
    if (!portCount || !diskInfo) return std::nullopt;
    std::vector<SystemDevice> devices;
    const int ports = portCount();
    for (int port = 0; port < ports; ++port) {
      DevLnkEmuDiskInfo info{};
      // A port whose query fails is skipped the same way as an unplugged one.
      if (diskInfo(static_cast<uint8_t>(port), &info) != 0 || !info.plugged) continue;
      char key[32];
      std::snprintf(key, sizeof key, "VID_%04X&PID_%04X", info.vid, info.pid);
      SystemDevice device;
      device.enumeratorKey = key;
      device.hardwareIds = {std::string("USB\\") + key};
      // The last byte is set to a terminator before the copy, so a description that fills the
      // array is never read past its end.
      info.description[sizeof info.description - 1] = '\0';
      device.description = info.description;
      device.handle = port;
      devices.push_back(std::move(device));
    }
    return devices;
  }

  int EjectAndRemove(const SystemDevice& device) override {
    auto eject = Export<int (*)(uint8_t)>("DEVLNK_EmuEject");
    if (!eject || device.handle < 0) return -1;
    return eject(static_cast<uint8_t>(device.handle)) == 0 ? 0 : -1;
  }

 private:
  template <typename Fn>
  static Fn Export(const char* name) {
    // Null when the library is not bound or lacks the export; both callers then report failure.
    return g_devLnk.module ? reinterpret_cast<Fn>(dlsym(g_devLnk.module, name)) : nullptr;
  }
};

}  // namespace

DeviceManager& SystemDeviceManager() {
  static EmulatedDeviceManager manager;
  return manager;
}

}  // namespace trevik
