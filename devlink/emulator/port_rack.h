#pragma once
// The 16 port slots of the emulated rig: which disk each holds, its device
// path, plugging and unplugging, the device-change callback and the
// watching of the rig file. Commands lock only their own port's slot.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "devlink/emulator/emulated_disk.h"
#include "devlink/emulator/emulator_control.h"
#include "devlink/emulator/rig_spec.h"

namespace trevik::emu {

struct PortSlot {
  std::mutex mutex;
  std::optional<PortSpec> desc;      // the rig's description of this port
  std::unique_ptr<EmulatedDisk> disk;  // null while unplugged
  uint32_t plugCount = 0;
  // Device paths handed out, the current one last; kept so a text returned
  // to the console stays valid after a re-plug.
  std::list<std::string> paths;
  std::string imagePath;
  const char* Path() const { return disk ? paths.back().c_str() : nullptr; }
};

class PortRack {
 public:
  static PortRack& Instance();
  ~PortRack();

  // Loads the rig at the first call: TREVIK_RIG, "rig.ini" beside the
  // program, or the built-in rig.
  void EnsureStarted();

  bool LoadFile(const std::string& path, std::string& error);
  bool LoadText(const std::string& text, std::string& error);
  bool Plug(int port, bool plugged, std::string& error);
  // Unplugs a port that holds a disk; false (with `error`) when it holds none.
  bool Eject(int port, std::string& error);
  void SetCallback(DevLnkEmuDeviceChangeFn fn, void* context);
  bool Flush(std::string& error);

  int PluggedCount();
  int DescribedCount();
  PortSlot* Slot(int port) { return port >= 0 && port < kMaxPorts ? &slots_[port] : nullptr; }
  // Woken whenever a disk leaves its port: the requests a hang fault holds
  // wait on it with their slot's lock. Never destroyed, so a request still
  // held when the process ends does not hold up its exit.
  static std::condition_variable& DiskLeft();
  // Unplugs a disk whose fault asked for it; the caller holds the slot's
  // lock and notifies after releasing it.
  void UnplugLocked(PortSlot& slot);
  void Notify(uint32_t times);

 private:
  PortRack() = default;
  // Applies a rig under the rig lock: ports whose description changed are
  // unplugged and plugged again (`all`: every port). Returns the device-change
  // notifications due, which the caller sends once no lock is held.
  uint32_t ApplyRig(const RigSpec& rig, bool all);
  bool PlugLocked(PortSlot& slot, std::string& error);
  int CountSlots(bool (*holds)(const PortSlot&));
  void WatchFile(const std::string& path, int64_t mtime, int64_t size);
  void StopWatching();
  void WatchLoop();

  PortSlot slots_[kMaxPorts];
  std::once_flag started_;
  std::mutex rigMutex_;               // load, plug and watch; never taken by commands
  std::string backingFolder_;
  std::string rigText_;               // the [rig] section in force
  std::atomic<uint32_t> notifications_{2};
  std::atomic<uint32_t> traceLimit_{65536};

  std::mutex callbackMutex_;
  DevLnkEmuDeviceChangeFn callback_ = nullptr;
  void* callbackContext_ = nullptr;

  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  std::thread watcher_;
  bool watchStop_ = false;
  std::string watchPath_;
  std::pair<int64_t, int64_t> watchStamp_;  // modification time and size last read
};

}  // namespace trevik::emu
