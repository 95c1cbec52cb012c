#pragma once
// What every console-core test starts from: idle run-control globals, empty
// family records counted as read, their files in a temporary folder, and a
// window stand-in; plus ticking a batch to its end and reading its "Log.txt".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/core/console_core.h"
#include "params/device_param_record.h"
#include "tests/console/fake_rig.h"
#include "tests/support/test_support.h"

namespace trevik::test {

class ConsoleFixture : public ::testing::Test {
 protected:
  void ResetConsole(uint8_t maxDevicesCode) {
    g_viewSettings = ViewSettings{};
    g_viewSettings.maxDevicesCode = maxDevicesCode;
    g_busy = g_running = 0;
    ClearRunCounters();
    g_stopFlag = 0;
    g_enumerateEnabled = g_specificEnabled = 0;
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
    g_eepPath426 = folder.File("q426.eep");
    g_eepPath421 = folder.File("q421.eep");
    g_eepPath427 = folder.File("q427.eep");
    g_eepPathJQMUFD = folder.File("jqm.eep");
    for (bool* flag : {&g_eepDefaults426, &g_eepDefaults421, &g_eepDefaults427, &g_eepDefaultsJQMUFD,
                       &g_cmdLineEep426, &g_cmdLineEep421, &g_cmdLineEep427, &g_cmdLineEepJQMUFD})
      *flag = false;
  }

  // Ticks until the batch has ended (every result shown).
  void RunToEnd(ConsoleCore& core) {
    for (int i = 0; i < 2000000 && ui.timer; ++i) {
      core.OnProgressTimer();
      std::this_thread::yield();
    }
    ASSERT_FALSE(ui.timer) << "the batch did not end";
  }

  std::string Log() {
    std::ifstream file(folder.File("Log.txt"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  CapturedOutput output;
  TempFolder folder;
  FakeUi ui;
};

}  // namespace trevik::test
