/*
 * Keeps one process-wide rack of kMaxPorts slots, each holding a port description from the rig
 * and, while plugged, an emulated disk. The rig comes from TREVIK_RIG, a rig.ini beside the
 * executable or built-in text; ApplyRig replaces descriptions and plugs and unplugs disks, and a
 * watcher thread rereads the rig file when its stamp changes. The rig lock is taken before a slot
 * lock, and Notify runs the device-change callback only after those are released. Disks save their
 * state on unplug, on Flush and when the rack is destroyed.
 */
#include "devlink/emulator/port_rack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "shared/platform/input_file.h"

namespace trevik::emu {

namespace {

// Empty when /proc/self/exe cannot be read.
std::string ProgramFolderOfProcess() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// A rig of sixteen ports with long fault lists takes a few kilobytes.
constexpr size_t kMaxRigFileBytes = 1 << 20;

struct FileStamp {
  int64_t mtime = 0;
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

// A missing or unreadable file stamps as mtime 0 and size -1, so removing the watched file counts
// as one change and a file that stays missing as none.
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_size};
}

// Whether anything stands at `path`: a link that leads nowhere or round in
// a loop is a rig file put there, refused with its reason like any other.
bool HasEntry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool ParseFile(const std::string& path, RigSpec& rig, std::string& error) {
  std::string text;
  const InputFileStatus read = ReadInputFile(path, kMaxRigFileBytes, BeyondLimit::kRefuse, text);
  if (!read.Ok()) {
    error = path + ": cannot read the rig file: " + read.reason;
    return false;
  }
  std::string base = std::filesystem::path(path).parent_path().string();
  if (!ParseRig(text, path, base, rig, error)) return false;
  // Valid, but no disk would ever show: said, so that an empty or cut file
  // is not taken for a rig of empty ports.
  if (rig.ports.empty()) std::fprintf(stderr, "DEVLNK: %s: the rig file holds no port\n", path.c_str());
  return true;
}

// Makes the backing folder when missing; otherwise why no disk can be kept
// there, naming the folder and what stands in its place.
std::string BackingFolderProblem(const std::string& folder) {
  // The create error is kept only for the message: stat decides. When stat fails, readlink tells a
  // link to a missing target apart, naming where it points; any other failure reports the create
  // error or else stat's errno.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "";
    return folder + ": " + (S_ISREG(st.st_mode) ? "a file" : SpecialEntryKind(st.st_mode)) + ", not a folder";
  }
  const int error = errno;
  if (error == ELOOP) return folder + ": a loop of symbolic links";
  char target[4096];
  const ssize_t n = ::readlink(folder.c_str(), target, sizeof target);
  if (n >= 0 && error == ENOENT)
    return folder + ": a symbolic link to " + std::string(target, static_cast<size_t>(n)) + ", which does not exist";
  return folder + ": cannot be made: " + (ec ? ec.message() : std::strerror(error));
}

}  // namespace

PortRack& PortRack::Instance() {
  static PortRack rack;
  return rack;
}

PortRack::~PortRack() {
  StopWatching();
  std::string error;
  if (!Flush(error)) std::fprintf(stderr, "DEVLNK: %s\n", error.c_str());
}

// Runs once however many threads call it: a non-empty TREVIK_RIG wins, then rig.ini beside the
// executable if any entry stands there, then the default text. A load failure leaves every port
// empty.
void PortRack::EnsureStarted() {
  std::call_once(started_, [this] {
    std::string error;
    const char* env = std::getenv("TREVIK_RIG");
    std::string beside = ProgramFolderOfProcess() + "/rig.ini";
    bool ok = true;
    if (env && *env)
      ok = LoadFile(env, error);
    else if (HasEntry(beside))
      ok = LoadFile(beside, error);
    else
      ok = LoadText(DefaultRigText(), error);
    if (!ok) std::fprintf(stderr, "DEVLNK: %s\n", error.c_str());
  });
}

bool PortRack::LoadFile(const std::string& path, std::string& error) {
  FileStamp stamp = StampOf(path);  // before reading, so no change slips past the watcher
  RigSpec rig;
  if (!ParseFile(path, rig, error)) {
    // No rig: every port empty.
    StopWatching();
    Notify(ApplyRig(RigSpec{}, true));
    return false;
  }
  Notify(ApplyRig(rig, true));
  // Watching starts from the stamp taken before reading, so a change made while parsing is seen on
  // the watcher's first poll.
  WatchFile(path, stamp.mtime, stamp.size);
  return true;
}

// Text has no file to watch, so any running watcher is stopped whether or not the text parses.
bool PortRack::LoadText(const std::string& text, std::string& error) {
  RigSpec rig;
  bool ok = ParseRig(text, "<text>", "", rig, error);
  StopWatching();
  if (!ok) {
    Notify(ApplyRig(RigSpec{}, true));
    return false;
  }
  Notify(ApplyRig(rig, true));
  return true;
}

// Rig-wide settings are replaced first. When `all` is set or the rig's text differs from the last
// applied, every port is redone; otherwise only ports whose description text changed. Each unplug
// counts one notification and each plug notifications_: replacing one port's disk with
// notifications_ 2 gives 1 + 2 = 3.
uint32_t PortRack::ApplyRig(const RigSpec& rig, bool all) {
  std::lock_guard rigLock(rigMutex_);
  uint32_t changes = 0, plugs = 0;
  bool rigChanged = all || rig.rigText != rigText_;
  rigText_ = rig.rigText;
  notifications_ = rig.notifications;
  traceLimit_ = rig.traceLimit;
  backingFolder_ = rig.backingFolder;
  for (int i = 0; i < kMaxPorts; ++i) {
    PortSlot& slot = slots_[i];
    const PortSpec* next = rig.Port(i);
    std::unique_lock lock(slot.mutex);
    bool same = slot.desc && next && slot.desc->text == next->text;
    if (same && !rigChanged) continue;
    if (slot.disk) {
      UnplugLocked(slot);
      ++changes;
    }
    slot.desc.reset();
    if (next) slot.desc = *next;
    if (slot.desc && slot.desc->plugged) {
      std::string error;
      if (PlugLocked(slot, error))
        ++plugs;
      else
        std::fprintf(stderr, "DEVLNK: port %d: %s\n", i, error.c_str());
    }
  }
  return changes + plugs * notifications_;
}

bool PortRack::PlugLocked(PortSlot& slot, std::string& error) {
  const PortSpec& desc = *slot.desc;
  std::unique_ptr<SectorStore> store;
  std::string flashFile;
  int flashFd = -1;
  slot.imagePath.clear();
  if (!backingFolder_.empty()) {
    const std::string folderProblem = BackingFolderProblem(backingFolder_);
    if (!folderProblem.empty()) {
      error = "cannot keep the disk in backing folder " + folderProblem;
      return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "port%02d", desc.index);
    std::string base = backingFolder_ + "/" + name;
    // A flash file that can hold no state keeps the port empty, as an
    // image does: the disk would lose every change made to it.
    flashFile = base + ".flash";
    flashFd = EmulatedDisk::OpenFlashFile(flashFile, error);
    if (flashFd < 0 && !error.empty()) return false;
    store = OpenImageSectorStore(base + ".img", error);
    if (!store) {
      // Closes the flash file so a refused plug leaves no descriptor open.
      if (flashFd >= 0) ::close(flashFd);
      return false;
    }
    slot.imagePath = base + ".img";
  } else {
    store = MakeMemorySectorStore();
  }
  // Each plug gets a new device path from the rising plug count, e.g. the second plug of port 3 is
  // /dev/devlnk/port03-plug2; earlier paths stay in the slot's list.
  slot.disk = std::make_unique<EmulatedDisk>(desc, traceLimit_, std::move(store), flashFile, flashFd);
  ++slot.plugCount;
  char path[64];
  std::snprintf(path, sizeof path, "/dev/devlnk/port%02d-plug%u", desc.index, slot.plugCount);
  slot.paths.emplace_back(path);
  return true;
}

std::condition_variable& PortRack::DiskLeft() {
  // Built in static storage and never destroyed: a command still held at
  // exit may wait on it, and no heap block is left behind when the library
  // is unloaded.
  alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
  static auto* diskLeft = new (storage) std::condition_variable;
  return *diskLeft;
}

void PortRack::UnplugLocked(PortSlot& slot) {
  // State is saved before the disk goes, a failure only reported; DiskLeft waiters are woken once
  // the slot holds no disk.
  if (!slot.disk) return;
  std::string error;
  if (!slot.disk->SaveState(error)) std::fprintf(stderr, "DEVLNK: %s\n", error.c_str());
  slot.disk.reset();
  DiskLeft().notify_all();
}

// The rig lock is taken before the slot lock, as ApplyRig does. Plugging a plugged port or
// unplugging an empty one changes nothing and notifies no one; Notify runs after both locks are
// released.
bool PortRack::Plug(int port, bool plugged, std::string& error) {
  PortSlot* slot = Slot(port);
  if (!slot) {
    error = "no port " + std::to_string(port);
    return false;
  }
  uint32_t notes = 0;
  {
    std::lock_guard rig(rigMutex_);
    std::lock_guard lock(slot->mutex);
    if (!slot->desc) {
      error = "the rig describes no disk on port " + std::to_string(port);
      return false;
    }
    if (plugged && !slot->disk) {
      if (!PlugLocked(*slot, error)) return false;
      notes = notifications_;
    } else if (!plugged && slot->disk) {
      UnplugLocked(*slot);
      notes = 1;
    }
  }
  Notify(notes);
  return true;
}

// An empty slot fails here with its own message; an unknown port falls through to Plug, which
// reports it.
bool PortRack::Eject(int port, std::string& error) {
  PortSlot* slot = Slot(port);
  bool holds = false;
  if (slot) {
    std::lock_guard lock(slot->mutex);
    holds = slot->disk != nullptr;
  }
  if (slot && !holds) {
    error = "port " + std::to_string(port) + " holds no disk";
    return false;
  }
  return Plug(port, false, error);
}

void PortRack::SetCallback(DevLnkEmuDeviceChangeFn fn, void* context) {
  std::lock_guard lock(callbackMutex_);
  callback_ = fn;
  callbackContext_ = context;
}

// Copies the callback under its lock and calls it outside it, `times` over; with no callback set,
// nothing runs.
void PortRack::Notify(uint32_t times) {
  DevLnkEmuDeviceChangeFn fn;
  void* context;
  {
    std::lock_guard lock(callbackMutex_);
    fn = callback_;
    context = callbackContext_;
  }
  for (uint32_t i = 0; fn && i < times; ++i) fn(context);
}

// Goes on past a failed save, so every disk is tried; error holds the last failure's message.
bool PortRack::Flush(std::string& error) {
  bool ok = true;
  for (PortSlot& slot : slots_) {
    std::lock_guard lock(slot.mutex);
    if (slot.disk && !slot.disk->SaveState(error)) ok = false;
  }
  return ok;
}

int PortRack::CountSlots(bool (*holds)(const PortSlot&)) {
  int n = 0;
  for (PortSlot& slot : slots_) {
    std::lock_guard lock(slot.mutex);
    n += holds(slot) ? 1 : 0;
  }
  return n;
}

int PortRack::PluggedCount() {
  return CountSlots([](const PortSlot& slot) { return slot.disk != nullptr; });
}

int PortRack::DescribedCount() {
  return CountSlots([](const PortSlot& slot) { return slot.desc.has_value(); });
}

// Any previous watcher is joined first; the new thread reads path and stamp under watchMutex_ once
// it runs.
void PortRack::WatchFile(const std::string& path, int64_t mtime, int64_t size) {
  StopWatching();
  std::lock_guard lock(watchMutex_);
  watchPath_ = path;
  watchStamp_ = {mtime, size};
  watchStop_ = false;
  watcher_ = std::thread([this] { WatchLoop(); });
}

void PortRack::StopWatching() {
  {
    std::lock_guard lock(watchMutex_);
    watchStop_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

// Polls the stamp every 200 ms until stopped. The lock is dropped while the rig is parsed and
// applied, so StopWatching can set the flag meanwhile; the change is applied with all false, so
// unchanged ports keep their disks unless the rig text changed.
void PortRack::WatchLoop() {
  std::unique_lock lock(watchMutex_);
  std::string path = watchPath_;
  FileStamp seen{watchStamp_.first, watchStamp_.second};
  while (!watchWake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return watchStop_; })) {
    FileStamp now = StampOf(path);
    if (now == seen) continue;
    seen = now;
    lock.unlock();
    RigSpec rig;
    std::string error;
    if (ParseFile(path, rig, error)) {
      Notify(ApplyRig(rig, false));
    } else {
      std::fprintf(stderr, "DEVLNK: %s (the running rig stays)\n", error.c_str());
    }
    lock.lock();
  }
}

}  // namespace trevik::emu
