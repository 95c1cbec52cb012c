#pragma once
// An emulated disk on port 0 with its record identified, the family records
// cleared, and the stop flag and the test-data source reset around a test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/device_record.h"
#include "devlink/devlnk_api.h"
#include "devlink/identify/identify_device.h"
#include "devlink/stop_flag.h"
#include "engine/stress/test_data.h"
#include "params/device_param_record.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik::test {

inline void ClearFamilyRecords() {
  for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
}

// A rig of one disk on port 0: the controller, the preset and further lines.
inline std::string OneDiskRig(const std::string& controller, const std::string& preset,
                              const std::string& more = "") {
  return "[port 0]\ncontroller = " + controller + "\npreset = " + preset + "\n" + more;
}

// The plan of a whole Start in the tests: one FAT16 Public Area I over the
// whole disk.
inline void WholeDiskPublicArea(DeviceParamRecord& p) {
  p.Pub1Option = '1';
  p.Pub1Blk = 0xFFFF;
  p.FileSystem = '0';
}

class EngineDisk {
 public:
  explicit EngineDisk(const std::string& rig) : emu(rig) {
    g_stopFlag = 0;
    ClearFamilyRecords();
    record.Clear(0);
    if (emu.ok()) IdentifyDevice(&record);
  }
  ~EngineDisk() {
    g_stopFlag = 0;
    SetTestDataSource(nullptr);
    SetTestDataClock(nullptr);
    ClearFamilyRecords();
  }

  // Commands of port 0 as "OP:address" texts (OP the opcode in hex, the sub
  // after a dot for F? and FD commands), optionally only some opcodes.
  std::vector<std::string> Commands(std::vector<uint8_t> opcodes = {}) const {
    std::vector<std::string> texts;
    for (const auto& e : emu.Trace(0)) {
      if (!opcodes.empty() && std::find(opcodes.begin(), opcodes.end(), e.opcode) == opcodes.end()) continue;
      char text[32];
      if (e.opcode == 0xFD)
        std::snprintf(text, sizeof text, "FD.%02X:%u", e.sub, e.address);
      else
        std::snprintf(text, sizeof text, "%02X:%u", e.opcode, e.address);
      texts.emplace_back(text);
    }
    return texts;
  }

  CapturedOutput output;
  EmulatorFixture emu;
  DeviceRecord record;
};

// Sets the stop flag once `commands` more commands have been sent, by
// standing between the command wrappers and the bound library.
class StopAfterCommands {
 public:
  explicit StopAfterCommands(int commands) {
    remaining_ = commands;
    original_ = g_devLnk.GetSCSICmd;
    g_devLnk.GetSCSICmd = &Send;
  }
  ~StopAfterCommands() { g_devLnk.GetSCSICmd = original_; }

 private:
  static int Send(uint8_t port, ScsiCommandBlock* block, int one) {
    int result = original_(port, block, one);
    if (--remaining_ == 0) g_stopFlag = 1;
    return result;
  }
  static inline int remaining_ = 0;
  static inline DevLnkGetSCSICmdFn original_ = nullptr;
};

}  // namespace trevik::test
