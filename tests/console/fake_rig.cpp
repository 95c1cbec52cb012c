/*
 * Builds the ConsoleLinks that the console core uses instead of the device library and worker
 * threads, all driven by the rig's scripted arrays. Links stores the rig in the static current
 * pointer, which the plain functions bound into g_devLnk read. So Links must run before
 * bindLibrary, and the rig must outlive that binding. Each worker body reports a phase, waits for
 * release or a stop, then ends with its scripted errors.
 */
#include "tests/console/fake_rig.h"

#include <thread>

#include "devlink/device_record.h"

namespace trevik::test {

FakeRig* FakeRig::current = nullptr;

namespace {

int FakeRefresh() { return 0; }
int FakeEnum() {
  int count = 0;
  for (auto& path : FakeRig::current->paths) count += !path.empty();
  return count;
}
// The pointer refers to the rig's own string, so it stays valid only until that port is plugged or
// unplugged again.
const char* FakePortStatus(uint8_t port) {
  const std::string& path = FakeRig::current->paths[port];
  return path.empty() ? nullptr : path.c_str();
}

}  // namespace

ConsoleLinks FakeRig::Links() {
  current = this;
  ConsoleLinks links;
  links.bindLibrary = [] {
    g_devLnk = DevLnkApi{};
    g_devLnk.Refresh = FakeRefresh;
    g_devLnk.Enum = FakeEnum;
    g_devLnk.GetPortStatuses = FakePortStatus;
    return 1;
  };
  links.freeLibrary = [] { g_devLnk = DevLnkApi{}; };
  links.identify = [this](DeviceRecord& r) {
    const int port = r.portIndex;
    ++identified[port];
    // An empty port is counted as identified but keeps the record as it was.
    if (paths[port].empty()) return;
    const FakeDisk& disk = disks[port];
    r.chipCode = disk.chipCode;
    r.flashType = disk.flashType;
    r.writeProtect = disk.writeProtect;
    r.capacity = disk.capacity;
    r.sectorSize = 512;
    r.chipCount = 1;
    r.blockStride = 32;
    r.totalBlocks = 8192;
    r.highSpeed = 1;
    std::memcpy(r.serialNumber, "IDENTIFIED0000", 14);
    r.AddError(disk.errorsAfterIdentify);
  };
  links.sendStatus = [this](uint8_t sub, uint8_t value, DeviceRecord& r) {
    std::lock_guard lock(mutex);
    statusLog.push_back({r.portIndex, sub, value});
    return 1;
  };
  auto body = [this](const char* name) {
    return [this, name](DeviceRecord& r) {
      {
        std::lock_guard lock(mutex);
        lastBody = name;
      }
      ++bodiesRun;
      // A phase of 0 in workerPhase stands for PHASE_CHKBLK.
      r.SetPhase(workerPhase[r.portIndex] ? workerPhase[r.portIndex] : uint8_t{PHASE_CHKBLK}, 50);
      while (!release.load() && !StopRequested()) std::this_thread::yield();
      r.AddError(workerErrors[r.portIndex]);
      r.SetPhase(PHASE_NONE, 0);
      // A stop that arrives while the body is waiting ends it as RUN_STOPPED instead of RUN_DONE.
      r.SetRunState(StopRequested() ? RUN_STOPPED : RUN_DONE);
    };
  };
  links.bodies = {body("start"), body("led"),     body("quick"),
                  body("scan"),  body("restore"), body("erase")};
  return links;
}

}  // namespace trevik::test
