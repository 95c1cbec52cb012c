// The built-in rig shows the flash names the device list knows for every
// family, and one raw flash id on purpose.
#include <gtest/gtest.h>

#include <string>

#include "app/core/record_texts.h"
#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "tests/support/emulator_fixture.h"

namespace trevik {
namespace {

TEST(DefaultRig, FlashNamesComeFromEachFamilysTable) {
  test::EmulatorFixture emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  int raw = 0;
  for (uint8_t port = 0; port < 16; ++port) {
    DeviceRecord record;
    record.Clear(port);
    IdentifyDevice(&record);
    const std::string name = RowFlashText(record);
    SCOPED_TRACE(std::to_string(port) + ": " + name);
    EXPECT_NE(name, "Unknown");
    if (name.rfind("0x", 0) == 0) {
      ++raw;
      EXPECT_EQ(port, 3);  // the QD426 disk of flash 0x55
    }
  }
  EXPECT_EQ(raw, 1);
}

}  // namespace
}  // namespace trevik
