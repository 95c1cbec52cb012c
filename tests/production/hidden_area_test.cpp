// A hidden block behind Public Area I: the plan leaves it out of the first
// volume, the info block names it, the controller answers it as its clear
// area, and ClearBlk leaves every sector of it 0xFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

constexpr uint32_t kHiddenSectors = 2048;  // 1 MB

TEST(HiddenArea, ClearBlkFillsTheAreaTheInfoBlockNames) {
  for (const char* controller : {"QD06", "QD13", "QD21"}) {
    SCOPED_TRACE(controller);
    ProductionRun run;
    g_param421.HiddenBlk = 1;
    g_param427.HiddenBlk = 1;
    TempFolder backing;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results =
        run.Start(emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText({{controller, "large64", ""}}));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0], "OK") << "failed commands:" << ProductionRun::FailedCommands(emu, 0);

    const uint32_t capacity = emu.Info(0).capacity;
    const std::vector<uint8_t> info = emu.ReadPageData(0, 0);
    ASSERT_GE(info.size(), 268u);
    EXPECT_EQ(info[266] | info[267] << 8, int(kHiddenSectors / emu.Info(0).blockStride));
    const std::vector<uint8_t> hidden = emu.ReadSectors(0, capacity - kHiddenSectors, kHiddenSectors);
    ASSERT_EQ(hidden.size(), kHiddenSectors * 512);
    EXPECT_TRUE(std::all_of(hidden.begin(), hidden.end(), [](uint8_t b) { return b == 0xFF; }));

    ASSERT_TRUE(emu.Flush());
    const PartitionInfo table = ReadPartitionTable(emu.ImagePath(0));
    ASSERT_EQ(table.count, 1) << table.verified.output;
    EXPECT_LE(table.start + table.size, capacity - kHiddenSectors);
    const std::string volume = backing.File("volume");
    ExportSectors(emu.ImagePath(0), table.start, table.size, volume);
    EXPECT_EQ(FsckProblems(volume), "");
    emu.LoadRig("[port 0]\ncontroller = QD02\nplugged = 0\n");
  }
}

}  // namespace
}  // namespace trevik::test
