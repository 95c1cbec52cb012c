/*
 * Carries out the console's eject through a DeviceManager. It first ejects the devices that list
 * the requested hardware id, then the ids Morlan.inf names, or for its NonChk setting the ids
 * built from present devices described MORLAN. Each pass reads the device list again and adds to
 * the same tally. The result is the error code of the last pass.
 */
#include "devlink/eject/bulk_eject.h"

#include <algorithm>

#include "devlink/eject/morlan_inf.h"
#include "shared/platform/ascii_case.h"
#include "shared/platform/program_folder.h"

namespace trevik {
namespace {

constexpr size_t kMaxBulkDriverIds = 99;
constexpr const char* kBulkDriverDescription = "MORLAN";

}  // namespace

int EjectDeviceByHardwareId(DeviceManager& manager, const std::string& hardwareId, EjectTally* tally) {
  EjectTally ignored;
  // A null tally is replaced by a local one, so the counting below needs no null checks.
  EjectTally& counts = tally ? *tally : ignored;
  std::optional<std::vector<SystemDevice>> devices = manager.PresentDevices();
  if (!devices) {
    counts.listOpened = false;
    return 1;
  }
  int lastError = 0;
  for (const SystemDevice& device : *devices) {
    const bool listed = std::any_of(device.hardwareIds.begin(), device.hardwareIds.end(),
                                    [&](const std::string& id) { return EqualIgnoringCase(id, hardwareId); });
    if (!listed) continue;
    // Every matching device is ejected even after a failure, and only the last eject's code is
    // kept: an error followed by a success returns 0.
    lastError = manager.EjectAndRemove(device);
    ++counts.matched;
    if (lastError == 0) ++counts.ejected;
  }
  return lastError;
}

std::vector<std::string> BulkDriverHardwareIds(const std::vector<SystemDevice>& devices) {
  std::vector<std::string> ids;
  for (const SystemDevice& device : devices) {
    if (ids.size() >= kMaxBulkDriverIds) break;
    if (!EqualIgnoringCase(device.description, kBulkDriverDescription)) continue;
    std::string id = "USB\\" + device.enumeratorKey;
    if (id.size() > kMaxHardwareIdLength) continue;
    const bool known = std::any_of(ids.begin(), ids.end(), [&](const std::string& held) { return EqualIgnoringCase(held, id); });
    if (!known) ids.push_back(std::move(id));
  }
  return ids;
}

int EjectBulkDevices(const std::string& hardwareId, DeviceManager& manager, EjectTally* tally) {
  int result = EjectDeviceByHardwareId(manager, hardwareId, tally);
  const MorlanDeviceSession session = ReadMorlanInf(ProgramFolder());
  // Without a DeviceCount, the result of the first eject is dropped and 0 is returned.
  if (!session.deviceCount) return 0;
  std::vector<std::string> ids = session.listedIds;
  if (session.nonChk) {
    std::optional<std::vector<SystemDevice>> devices = manager.PresentDevices();
    if (devices) ids = BulkDriverHardwareIds(*devices);
  }
  // With an empty id list, the result of the first eject is returned unchanged.
  for (const std::string& id : ids) result = EjectDeviceByHardwareId(manager, id, tally);
  return result;
}

}  // namespace trevik
