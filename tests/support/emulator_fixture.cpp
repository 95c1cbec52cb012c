/*
 * Binds the emulated device-control library into g_devLnk for a test and wraps its exported
 * control functions. The constructor loads the library, looks up each export into control_ by
 * name, registers OnDeviceChange with the fixture as context, and loads a rig. The destructor
 * undoes these steps in reverse order. Each accessor narrows the port to uint8_t, calls the
 * matching export, and turns its status codes, counts and buffers into bools, vectors and strings.
 */
#include "tests/support/emulator_fixture.h"

#include <dlfcn.h>

#include "devlink/devlnk_api.h"

namespace trevik::test {

namespace {

// Looks up `name` and casts it to the function-pointer type of `target`. Each failure appends the
// name to `missing` as a comma-separated list, for example "DEVLNK_EmuPlug, DEVLNK_EmuFlush".
template <typename Fn>
bool Resolve(void* module, const char* name, Fn& target, std::string& missing) {
  target = reinterpret_cast<Fn>(dlsym(module, name));
  if (!target) missing += std::string(missing.empty() ? "" : ", ") + name;
  return target != nullptr;
}

}  // namespace

EmulatorFixture::EmulatorFixture(const std::string& rigText) {
  // Only one device-control library can sit in g_devLnk, so the fixture refuses to replace a
  // library that is already bound.
  if (g_devLnk.module) {
    error_ = "a device-control library is already bound";
    return;
  }
  if (!LoadDevLnkLibrary(TREVIK_EMULATOR_PATH)) {
    error_ = std::string("cannot bind ") + TREVIK_EMULATOR_PATH;
    return;
  }
  void* m = g_devLnk.module;
  Control& c = control_;
  // Every lookup runs before any check, so the error names all absent exports at once rather than
  // only the first.
  std::string missing;
  Resolve(m, "DEVLNK_EmuLoadRig", c.loadRig, missing);
  Resolve(m, "DEVLNK_EmuLoadRigText", c.loadRigText, missing);
  Resolve(m, "DEVLNK_EmuLastError", c.lastError, missing);
  Resolve(m, "DEVLNK_EmuDefaultRigText", c.defaultRigText, missing);
  Resolve(m, "DEVLNK_EmuPortCount", c.portCount, missing);
  Resolve(m, "DEVLNK_EmuPlug", c.plug, missing);
  Resolve(m, "DEVLNK_EmuSetDeviceChangeCallback", c.setDeviceChangeCallback, missing);
  Resolve(m, "DEVLNK_EmuGetDiskInfo", c.getDiskInfo, missing);
  Resolve(m, "DEVLNK_EmuTraceCount", c.traceCount, missing);
  Resolve(m, "DEVLNK_EmuTraceEntryAt", c.traceEntryAt, missing);
  Resolve(m, "DEVLNK_EmuClearTrace", c.clearTrace, missing);
  Resolve(m, "DEVLNK_EmuDeviceStatusLog", c.deviceStatusLog, missing);
  Resolve(m, "DEVLNK_EmuReadPage", c.readPage, missing);
  Resolve(m, "DEVLNK_EmuPokePage", c.pokePage, missing);
  Resolve(m, "DEVLNK_EmuReadSectors", c.readSectors, missing);
  Resolve(m, "DEVLNK_EmuWriteSectors", c.writeSectors, missing);
  Resolve(m, "DEVLNK_EmuReadRegister", c.readRegister, missing);
  Resolve(m, "DEVLNK_EmuImagePath", c.imagePath, missing);
  Resolve(m, "DEVLNK_EmuFlush", c.flush, missing);
  if (!missing.empty()) {
    error_ = "the library lacks " + missing;
    return;
  }
  // The callback is registered before the rig loads, so loading may already raise notifications.
  // The reset below starts the count at zero once construction ends.
  c.setDeviceChangeCallback(&EmulatorFixture::OnDeviceChange, this);
  ok_ = rigText.empty() ? LoadRig(c.defaultRigText()) : LoadRig(rigText);
  notifications_ = 0;
}

EmulatorFixture::~EmulatorFixture() {
  // Unregisters first, so the library cannot call back into a fixture that is being destroyed.
  if (control_.setDeviceChangeCallback) control_.setDeviceChangeCallback(nullptr, nullptr);
  // An empty rig releases the disks (and writes a backing folder's flash
  // state) even when the library stays loaded in the process.
  if (control_.loadRigText) control_.loadRigText("");
  FreeDevLnkLibrary();
}

// Static trampoline: the library hands back the `this` passed at registration. onChange runs on
// whatever thread the library calls from.
void EmulatorFixture::OnDeviceChange(void* context) {
  auto* self = static_cast<EmulatorFixture*>(context);
  ++self->notifications_;
  if (self->onChange) self->onChange();
}

std::string EmulatorFixture::LastError() const { return control_.lastError ? control_.lastError() : ""; }

bool EmulatorFixture::LoadRig(const std::string& text) {
  if (!control_.loadRigText) return false;
  // A zero result means success; any other result stores the library's own message in error_.
  if (control_.loadRigText(text.c_str()) == 0) return true;
  error_ = LastError();
  return false;
}

bool EmulatorFixture::LoadRigFile(const std::string& path) {
  if (!control_.loadRig) return false;
  if (control_.loadRig(path.c_str()) == 0) return true;
  error_ = LastError();
  return false;
}

bool EmulatorFixture::Plug(int port, bool plugged) {
  if (control_.plug && control_.plug(static_cast<uint8_t>(port), plugged ? 1 : 0) == 0) return true;
  error_ = LastError();
  return false;
}

DevLnkEmuDiskInfo EmulatorFixture::Info(int port) const {
  DevLnkEmuDiskInfo info{};
  // The return code is ignored; a missing export or a failed call leaves a zero-filled info.
  if (control_.getDiskInfo) control_.getDiskInfo(static_cast<uint8_t>(port), &info);
  return info;
}

std::vector<DevLnkEmuTraceEntry> EmulatorFixture::Trace(int port) const {
  std::vector<DevLnkEmuTraceEntry> entries;
  if (!control_.traceCount) return entries;
  size_t count = control_.traceCount(static_cast<uint8_t>(port));
  entries.resize(count);
  // Fetches the count first, then copies each entry by index into the presized vector.
  for (size_t i = 0; i < count; ++i) control_.traceEntryAt(static_cast<uint8_t>(port), i, &entries[i]);
  return entries;
}

std::vector<std::string> EmulatorFixture::CommandsSent(int port) const {
  std::vector<std::string> texts;
  for (const DevLnkEmuTraceEntry& e : Trace(port))
    texts.push_back(std::string(reinterpret_cast<const char*>(e.cdb), e.cdbLength) + "/" + std::to_string(e.length));
  return texts;
}

void EmulatorFixture::ClearTrace(int port) const {
  if (control_.clearTrace) control_.clearTrace(static_cast<uint8_t>(port));
}

std::vector<std::pair<uint8_t, uint8_t>> EmulatorFixture::StatusLog(int port) const {
  std::vector<std::pair<uint8_t, uint8_t>> log;
  if (!control_.deviceStatusLog) return log;
  // A first call with no buffer returns the entry count. The second call fills 2 bytes per entry,
  // which become the pairs.
  size_t count = control_.deviceStatusLog(static_cast<uint8_t>(port), nullptr, 0);
  std::vector<uint8_t> pairs(2 * count);
  control_.deviceStatusLog(static_cast<uint8_t>(port), pairs.data(), count);
  for (size_t i = 0; i < count; ++i) log.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
  return log;
}

std::vector<uint8_t> EmulatorFixture::ReadPageData(int port, uint32_t page) const {
  std::vector<uint8_t> data(Info(port).pageSize);
  // pageSize 0 (an unknown port or a missing export) gives an empty buffer, so readPage is never
  // called. The null spare pointer skips the spare bytes.
  if (data.empty() || control_.readPage(static_cast<uint8_t>(port), page, data.data(), nullptr) != 0) return {};
  return data;
}

std::array<uint8_t, 16> EmulatorFixture::ReadSpare(int port, uint32_t page) const {
  std::array<uint8_t, 16> spare{};
  // A null data pointer reads only the 16 spare bytes; they stay zero if the library writes
  // nothing.
  control_.readPage(static_cast<uint8_t>(port), page, nullptr, spare.data());
  return spare;
}

bool EmulatorFixture::PokePage(int port, uint32_t page, const std::vector<uint8_t>& data,
                               const uint8_t* spare) const {
  // Data must be exactly one page. Empty data passes null, which keeps the page's current data.
  if (!data.empty() && data.size() != Info(port).pageSize) return false;
  return control_.pokePage(static_cast<uint8_t>(port), page, data.empty() ? nullptr : data.data(), spare) == 0;
}

std::vector<uint8_t> EmulatorFixture::ReadSectors(int port, uint32_t lba, uint32_t count) const {
  // Sectors are 512 bytes, so 8 sectors need 4096 bytes. The count is widened to size_t before
  // multiplying, so a large count cannot wrap 32 bits.
  std::vector<uint8_t> data(size_t{count} * 512);
  if (control_.readSectors(static_cast<uint8_t>(port), lba, count, data.data()) != 0) return {};
  return data;
}

bool EmulatorFixture::WriteSectors(int port, uint32_t lba, const std::vector<uint8_t>& data) const {
  // Only whole sectors are written: 1024 bytes become 2 sectors starting at `lba`, and 1000 bytes
  // are refused.
  if (data.size() % 512) return false;
  return control_.writeSectors(static_cast<uint8_t>(port), lba, static_cast<uint32_t>(data.size() / 512),
                               data.data()) == 0;
}

int EmulatorFixture::Register(int port, uint8_t bank, uint16_t address) const {
  return control_.readRegister(static_cast<uint8_t>(port), bank, address);
}

std::string EmulatorFixture::ImagePath(int port) const {
  const char* path = control_.imagePath(static_cast<uint8_t>(port));
  // A null path from the library becomes an empty string.
  return path ? path : "";
}

// False when the export is absent or returns nonzero.
bool EmulatorFixture::Flush() const { return control_.flush && control_.flush() == 0; }

}  // namespace trevik::test
