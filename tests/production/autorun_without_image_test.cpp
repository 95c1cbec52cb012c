// An Autorun Area switched on without a CD image: QD427 and JQM-UFD write
// no image, so no step needs the area and the disk is produced with the
// volumes of its other rows, even where the plan gives the area no first
// block. QD421 always needs its image and names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/device_param_record.h"
#include "tests/fat_format/image_tools.h"
#include "tests/production/production_rig.h"

namespace trevik::test {
namespace {

struct NoImageRows {
  const char* title;
  char pub1Option;
  uint16_t pub1Mb;
};

TEST(AutorunWithoutImage, QD427AndJqmDisksAreProduced) {
  const NoImageRows rows[] = {
      {"Public Area I off", '0', 20},
      {"Public Area I of 20 MB", '1', 20},
      {"Public Area I off, Pub1Blk 0", '0', 0},
  };
  for (const NoImageRows& r : rows) {
    SCOPED_TRACE(r.title);
    ProductionRun run;
    for (DeviceParamRecord* p : {&g_param427, &g_paramJQMUFD}) {
      p->Pub1Option = r.pub1Option;
      p->Pub1Blk = r.pub1Mb;
      p->SecOption = p->Pub2Option = p->LUN0Autorun = '0';
      p->SecBlk = p->HiddenBlk = 0;
      p->AutorunOption = '1';
      SetFieldText(p->Pub1Folder, "", '\0');
      SetFieldText(p->ISOFile, "", '\0');
    }
    TempFolder backing;
    EmulatorFixture emu;
    ASSERT_TRUE(emu.ok()) << emu.error();
    const std::vector<std::string> results = run.Start(
        emu, "[rig]\nbacking = " + backing.path() + "\n" + RigText({{"QD21", "large64", ""}, {"QD71", "large64", ""}}));
    ASSERT_GE(results.size(), 2u);
    ASSERT_NE(results[0], "(not started)") << (run.messages.empty() ? "" : run.messages.back());
    ASSERT_TRUE(emu.Flush());
    for (int port = 0; port < 2; ++port) {
      SCOPED_TRACE(port == 0 ? "QD427" : "JQM-UFD");
      EXPECT_EQ(results[port], "OK") << ProductionRun::FailedCommands(emu, port);
      // The disk's first volume is whole for the standard tools.
      const PartitionInfo table = ReadPartitionTable(emu.ImagePath(port));
      ASSERT_EQ(table.count, 1) << table.verified.output;
      TempFolder out;
      const std::string volume = out.path() + "/volume";
      ExportSectors(emu.ImagePath(port), table.start, table.size, volume);
      EXPECT_EQ(FsckProblems(volume), "");
    }
  }
}

}  // namespace
}  // namespace trevik::test
