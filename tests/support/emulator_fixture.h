#pragma once
// Binds the emulated device-control library for a test: loads libDEVLNK.so
// into g_devLnk (so the command wrappers reach the emulated disks), resolves
// its control exports, loads a rig from text and frees everything again
// (the disks of the rig are released when the fixture ends).
//
//   trevik::test::EmulatorFixture emu(R"([port 0]
//   controller = QD21
//   preset = large64
//   )");
//   ASSERT_TRUE(emu.ok()) << emu.error();
//   trevik::DeviceRecord record;  // portIndex 0
//   ...run the code under test...
//   auto trace = emu.Trace(0);
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devlink/emulator/emulator_control.h"

namespace trevik::test {

class EmulatorFixture {
 public:
  // Binds the library and loads `rigText`; empty text keeps the built-in
  // default rig of 16 disks.
  explicit EmulatorFixture(const std::string& rigText = "");
  ~EmulatorFixture();
  EmulatorFixture(const EmulatorFixture&) = delete;
  EmulatorFixture& operator=(const EmulatorFixture&) = delete;

  // Everything bound and the rig loaded; otherwise error() tells why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  bool LoadRig(const std::string& text);
  bool LoadRigFile(const std::string& path);
  bool Plug(int port, bool plugged);
  // Device-change notifications received since the fixture was made (or the
  // last reset); `onChange` also runs for each, when set.
  int notifications() const { return notifications_; }
  void ResetNotifications() { notifications_ = 0; }
  std::function<void()> onChange;

  DevLnkEmuDiskInfo Info(int port) const;
  std::vector<DevLnkEmuTraceEntry> Trace(int port) const;
  // Each traced command as its command block and transfer length, for
  // comparing what two runs sent.
  std::vector<std::string> CommandsSent(int port) const;
  void ClearTrace(int port) const;
  std::vector<std::pair<uint8_t, uint8_t>> StatusLog(int port) const;

  // Direct flash and sector access (no faults, no trace). Empty on failure.
  std::vector<uint8_t> ReadPageData(int port, uint32_t page) const;
  std::array<uint8_t, 16> ReadSpare(int port, uint32_t page) const;
  // Sets a page exactly: `data` (pageSize bytes, or empty to keep the data)
  // and `spare` (null to keep it).
  bool PokePage(int port, uint32_t page, const std::vector<uint8_t>& data, const uint8_t* spare = nullptr) const;
  std::vector<uint8_t> ReadSectors(int port, uint32_t lba, uint32_t count) const;
  bool WriteSectors(int port, uint32_t lba, const std::vector<uint8_t>& data) const;
  int Register(int port, uint8_t bank, uint16_t address) const;
  std::string ImagePath(int port) const;
  bool Flush() const;

  // The control exports themselves (null when the library lacks one).
  struct Control {
    int (*loadRig)(const char*) = nullptr;
    int (*loadRigText)(const char*) = nullptr;
    const char* (*lastError)() = nullptr;
    const char* (*defaultRigText)() = nullptr;
    int (*portCount)() = nullptr;
    int (*plug)(uint8_t, int) = nullptr;
    void (*setDeviceChangeCallback)(DevLnkEmuDeviceChangeFn, void*) = nullptr;
    int (*getDiskInfo)(uint8_t, DevLnkEmuDiskInfo*) = nullptr;
    size_t (*traceCount)(uint8_t) = nullptr;
    int (*traceEntryAt)(uint8_t, size_t, DevLnkEmuTraceEntry*) = nullptr;
    void (*clearTrace)(uint8_t) = nullptr;
    size_t (*deviceStatusLog)(uint8_t, uint8_t*, size_t) = nullptr;
    int (*readPage)(uint8_t, uint32_t, uint8_t*, uint8_t*) = nullptr;
    int (*pokePage)(uint8_t, uint32_t, const uint8_t*, const uint8_t*) = nullptr;
    int (*readSectors)(uint8_t, uint32_t, uint32_t, uint8_t*) = nullptr;
    int (*writeSectors)(uint8_t, uint32_t, uint32_t, const uint8_t*) = nullptr;
    int (*readRegister)(uint8_t, uint8_t, uint16_t) = nullptr;
    const char* (*imagePath)(uint8_t) = nullptr;
    int (*flush)() = nullptr;
  };
  const Control& control() const { return control_; }

 private:
  static void OnDeviceChange(void* context);
  std::string LastError() const;

  bool ok_ = false;
  std::string error_;
  Control control_;
  std::atomic<int> notifications_{0};  // counted on the library's watch thread too
};

}  // namespace trevik::test
