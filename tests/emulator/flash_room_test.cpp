// A disk stores no more than its flash holds: the logical blocks of a zone
// beyond its good blocks, less the info block's two and the controller's
// spare blocks, take no write, and the backing image never reaches them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/emulator/emulator_test_util.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik::test {
namespace {

constexpr uint32_t kStride = 256;  // large64: one zone of 1024 blocks, 1000 logical

uint64_t FileBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

TEST(FlashRoom, LogicalBlocksPastTheGoodOnesTakeNoWrite) {
  struct Case {
    const char* badBlocks;
    uint32_t held;  // logical blocks the zone holds: 1024 - bad - 2 info - 2 spare
  };
  for (const Case& c : {Case{"", 1000}, Case{"badBlocks = 10-200", 829}, Case{"badBlocks = 2-30", 991}}) {
    SCOPED_TRACE(c.badBlocks);
    TempFolder backing;
    EmulatorFixture emu("[rig]\nbacking = " + backing.path() + "\n[port 0]\ncontroller = QD71\npreset = large64\n" +
                        c.badBlocks + "\n");
    ASSERT_TRUE(emu.ok()) << emu.error();
    ASSERT_EQ(emu.Info(0).capacity, 1000 * kStride);  // a fresh disk offers the flash's logical blocks
    PortCommands port(0);
    std::vector<uint8_t> sector(512, 0x5A);
    const uint32_t lastHeld = c.held * kStride - 1;
    EXPECT_TRUE(port.WriteSectors(lastHeld, 1, sector.data()));
    if (c.held < 1000) {
      EXPECT_FALSE(port.WriteSectors(lastHeld + 1, 1, sector.data())) << "the first block without room";
      const std::vector<uint8_t> two(1024, 0x5A);
      EXPECT_FALSE(port.WriteSectors(lastHeld, 2, two.data())) << "a write reaching past the room";
      EXPECT_FALSE(port.WriteSectors(1000 * kStride - 1, 1, sector.data()));
      EXPECT_EQ(emu.ReadSectors(0, lastHeld + 1, 1), std::vector<uint8_t>(512, 0)) << "nothing was stored";
    }
    ASSERT_TRUE(emu.Flush());
    EXPECT_LE(FileBytes(emu.ImagePath(0)), uint64_t{c.held} * kStride * 512) << "the image grew past the flash";
  }
}

}  // namespace
}  // namespace trevik::test
