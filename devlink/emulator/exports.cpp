// The exports of libDEVLNK.so: the five entry points the console binds and
// the control exports of emulator_control.h.
#include <cstring>
#include <string>

#include "devlink/devlnk_exports.h"
#include "devlink/emulator/emulator_control.h"
#include "devlink/emulator/port_rack.h"

// Every export reaches the process-wide PortRack through Rack(), looks up a port's slot and holds
// that slot's mutex while it touches the disk. The five console entry points answer with plain
// values, while the control exports turn a false result into -1 and keep the message in a
// per-thread string that DEVLNK_EmuLastError returns. DEVLNK_GetSCSICmd runs one command under the
// port's lock. It can park a hanging command until its disk leaves. When the disk asks to be
// unplugged, it unplugs the slot under the lock and notifies the callback only after the lock is
// released.
#define DEVLNK_EXPORT extern "C" __attribute__((visibility("default")))

using trevik::emu::PortRack;
using trevik::emu::PortSlot;

namespace {

// In the static TLS block: the library is loaded and unloaded at run time,
// and dynamic TLS of an unloaded library is left behind in every thread's
// vector, where LeakSanitizer's scan at exit falls over it.
__attribute__((tls_model("initial-exec"))) thread_local std::string t_lastError;

// EnsureStarted runs on every call, so whichever export comes first, the rack is started before
// any slot is looked up.
PortRack& Rack() {
  PortRack& rack = PortRack::Instance();
  rack.EnsureStarted();
  return rack;
}

// Success leaves the thread's last error text untouched, so DEVLNK_EmuLastError only means
// something right after a call returned -1.
int Result(bool ok, const std::string& error) {
  if (ok) return 0;
  t_lastError = error;
  return -1;
}

// Runs `fn` on the port's disk under the port's lock; -1 when unplugged.
template <typename Fn>
int WithDisk(uint8_t port, Fn&& fn) {
  // Slot gives null for a port the rack does not have. The lock is held across `fn`, so the disk
  // cannot be unplugged while `fn` uses it, and `fn`'s own return value (which may come from
  // Result) is passed back.
  PortSlot* slot = Rack().Slot(port);
  if (!slot) return Result(false, "no port " + std::to_string(port));
  std::lock_guard lock(slot->mutex);
  if (!slot->disk) return Result(false, "port " + std::to_string(port) + " holds no disk");
  return fn(*slot->disk);
}

}  // namespace

DEVLNK_EXPORT int DEVLNK_Enum() { return Rack().PluggedCount(); }

// Always 0; its only effect is that Rack() starts the rack.
DEVLNK_EXPORT int DEVLNK_Refresh() {
  Rack();
  return 0;
}

DEVLNK_EXPORT const char* DEVLNK_GetPortStatuses(uint8_t port) {
  PortSlot* slot = Rack().Slot(port);
  if (!slot) return nullptr;
  std::lock_guard lock(slot->mutex);
  return slot->Path();
}

// Returns 1 for an unknown port, a null block or an empty port; the trailing int argument is
// ignored.
DEVLNK_EXPORT int DEVLNK_GetSCSICmd(uint8_t port, trevik::ScsiCommandBlock* block, int) {
  PortSlot* slot = Rack().Slot(port);
  if (!slot || !block) return 1;
  bool unplugged = false;
  int result = 1;
  {
    std::unique_lock lock(slot->mutex);
    if (!slot->disk) return 1;
    if (slot->disk->Hangs(*block)) {
      // Never answered while this disk is in its port; the wait lets go of
      // the port's lock, so the port can still be asked for and unplugged.
      const uint32_t plug = slot->plugCount;
      // The plug count taken before waiting lets a hung caller wake even when the port is
      // unplugged and plugged again before it runs, since the disk is then present but the count
      // differs.
      PortRack::DiskLeft().wait(lock, [&] { return !slot->disk || slot->plugCount != plug; });
      return 1;
    }
    result = slot->disk->Execute(*block);
    // The unplug happens while the lock is still held, so no other caller can send the leaving
    // disk a command in between.
    if (slot->disk->UnplugRequested()) {
      Rack().UnplugLocked(*slot);
      unplugged = true;
    }
  }
  // Runs after the lock scope ends because the callback may call any export, including ones that
  // lock this same port.
  if (unplugged) Rack().Notify(1);
  return result;
}

DEVLNK_EXPORT int DEVLNK_IsHighSpeed(uint8_t port) {
  PortSlot* slot = Rack().Slot(port);
  if (!slot) return 0;
  std::lock_guard lock(slot->mutex);
  // An unknown port and an empty port both read as 0.
  return slot->disk && slot->disk->desc().highSpeed ? 1 : 0;
}

DEVLNK_EXPORT int DEVLNK_EmuLoadRig(const char* path) {
  std::string error;
  // A null path is rejected before the rack is touched; otherwise LoadFile fills `error` with its
  // reason.
  if (!path) return Result(false, "no rig file named");
  return Result(Rack().LoadFile(path, error), error);
}

DEVLNK_EXPORT int DEVLNK_EmuLoadRigText(const char* text) {
  std::string error;
  // A null text is parsed as the empty string, so it goes through the same parser as any other
  // text.
  return Result(Rack().LoadText(text ? text : "", error), error);
}

// The pointer refers to the calling thread's own string and changes at that thread's next failing
// call.
DEVLNK_EXPORT const char* DEVLNK_EmuLastError() { return t_lastError.c_str(); }

DEVLNK_EXPORT const char* DEVLNK_EmuDefaultRigText() { return trevik::emu::DefaultRigText().c_str(); }

// Counts the ports the rig describes, unlike DEVLNK_Enum, which counts only plugged ones.
DEVLNK_EXPORT int DEVLNK_EmuPortCount() { return Rack().DescribedCount(); }

DEVLNK_EXPORT int DEVLNK_EmuPlug(uint8_t port, int plugged) {
  std::string error;
  return Result(Rack().Plug(port, plugged != 0, error), error);
}

DEVLNK_EXPORT int DEVLNK_EmuEject(uint8_t port) {
  std::string error;
  return Result(Rack().Eject(port, error), error);
}

DEVLNK_EXPORT void DEVLNK_EmuSetDeviceChangeCallback(DevLnkEmuDeviceChangeFn fn, void* context) {
  Rack().SetCallback(fn, context);
}

// An empty port is not an error here: the info comes back zeroed (plugged = 0) and the call
// succeeds.
DEVLNK_EXPORT int DEVLNK_EmuGetDiskInfo(uint8_t port, DevLnkEmuDiskInfo* info) {
  if (!info) return Result(false, "no info buffer");
  PortSlot* slot = Rack().Slot(port);
  if (!slot) return Result(false, "no port " + std::to_string(port));
  std::lock_guard lock(slot->mutex);
  if (!slot->disk) {
    *info = {};
    return 0;
  }
  slot->disk->FillInfo(*info);
  return 0;
}

// Returns 0 both for an empty trace and for a missing port or disk; only the last error text tells
// them apart.
DEVLNK_EXPORT size_t DEVLNK_EmuTraceCount(uint8_t port) {
  size_t count = 0;
  WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    count = disk.trace().Count();
    return 0;
  });
  return count;
}

DEVLNK_EXPORT int DEVLNK_EmuTraceEntryAt(uint8_t port, size_t index, DevLnkEmuTraceEntry* entry) {
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    // Checked under the port lock, so the count cannot change between this check and At.
    if (!entry || index >= disk.trace().Count()) return Result(false, "no trace entry " + std::to_string(index));
    *entry = disk.trace().At(index);
    return 0;
  });
}

DEVLNK_EXPORT void DEVLNK_EmuClearTrace(uint8_t port) {
  WithDisk(port, [](trevik::emu::EmulatedDisk& disk) {
    disk.trace().Clear();
    return 0;
  });
}

// The return value is the full log size even when fewer pairs are copied. For example, with 5
// logged pairs and maxPairs 3, 6 bytes are written and 5 is returned. A null `pairs` just asks for
// the count.
DEVLNK_EXPORT size_t DEVLNK_EmuDeviceStatusLog(uint8_t port, uint8_t* pairs, size_t maxPairs) {
  size_t count = 0;
  WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    const auto& log = disk.statusLog();
    count = log.size();
    for (size_t i = 0; pairs && i < log.size() && i < maxPairs; ++i) {
      pairs[2 * i] = log[i].first;
      pairs[2 * i + 1] = log[i].second;
    }
    return 0;
  });
  return count;
}

DEVLNK_EXPORT int DEVLNK_EmuReadPage(uint8_t port, uint32_t page, uint8_t* data, uint8_t* spare) {
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    if (!disk.flash().ValidPage(page)) return Result(false, "page " + std::to_string(page) + " is outside the flash");
    if (data) disk.flash().ReadData(page, data);
    if (spare) disk.flash().ReadSpare(page, spare);
    return 0;
  });
}

DEVLNK_EXPORT int DEVLNK_EmuPokePage(uint8_t port, uint32_t page, const uint8_t* data, const uint8_t* spare) {
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    if (!disk.flash().ValidPage(page)) return Result(false, "page " + std::to_string(page) + " is outside the flash");
    disk.flash().Poke(page, data, spare);
    return 0;
  });
}

DEVLNK_EXPORT int DEVLNK_EmuReadSectors(uint8_t port, uint32_t lba, uint32_t count, uint8_t* buffer) {
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    // The sum is widened to 64 bits so that a huge lba cannot wrap. For example, lba 0xFFFFFFF0
    // with count 0x20 gives 0x100000010, which exceeds any capacity, instead of wrapping to 0x10.
    if (!buffer || uint64_t{lba} + count > disk.Capacity()) return Result(false, "sectors outside the disk");
    return disk.sectors().Read(lba, count, buffer) ? 0 : Result(false, disk.sectors().Problem());
  });
}

DEVLNK_EXPORT int DEVLNK_EmuWriteSectors(uint8_t port, uint32_t lba, uint32_t count, const uint8_t* buffer) {
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) {
    if (!buffer || uint64_t{lba} + count > disk.Capacity()) return Result(false, "sectors outside the disk");
    return disk.sectors().Write(lba, count, buffer) ? 0 : Result(false, disk.sectors().Problem());
  });
}

DEVLNK_EXPORT int DEVLNK_EmuReadRegister(uint8_t port, uint8_t bank, uint16_t address) {
  // Returns whatever Register gives, converted to int; an empty port gives -1 through WithDisk.
  return WithDisk(port, [&](trevik::emu::EmulatedDisk& disk) { return int{disk.Register(bank, address)}; });
}

DEVLNK_EXPORT const char* DEVLNK_EmuImagePath(uint8_t port) {
  PortSlot* slot = Rack().Slot(port);
  if (!slot) return nullptr;
  std::lock_guard lock(slot->mutex);
  // Null both for an empty port and for a slot whose disk has no image path.
  return slot->disk && !slot->imagePath.empty() ? slot->imagePath.c_str() : nullptr;
}

DEVLNK_EXPORT int DEVLNK_EmuFlush() {
  std::string error;
  return Result(Rack().Flush(error), error);
}
