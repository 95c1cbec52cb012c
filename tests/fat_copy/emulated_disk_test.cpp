// The Format and CopyFiles steps of a whole flow on an emulated disk, through
// the command wrappers: WRITE(10) on QD426, the vendor sector commands in
// 512-byte units on QD421 0x16 (signature QD06); the disk's backing image is then checked
// with fsck.fat and copied back with mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "devlink/stop_flag.h"
#include "diskfmt/format/format_steps.h"
#include "diskfmt/steps/copy_files.h"
#include "params/device_param_record.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

struct EmulatedCase {
  const char* controller;
  uint8_t chipCode;
  uint8_t writeOpcode;  // 0x2A WRITE(10) or 0xFD the vendor command
};
// A failing case names itself in the log by its controller.
void PrintTo(const EmulatedCase& c, std::ostream* out) { *out << c.controller; }

class EmulatedCopyTest : public ::testing::TestWithParam<EmulatedCase> {};

TEST_P(EmulatedCopyTest, FormatThenCopyGivesACleanVolume) {
  const EmulatedCase& c = GetParam();
  test::CapturedOutput output;
  test::TempFolder tmp;
  test::EmulatorFixture emu("[rig]\nbacking = " + tmp.File("disks") + "\n[port 0]\ncontroller = " +
                            std::string(c.controller) + "\npreset = small32\nzonesPerChip = 1\n");
  ASSERT_TRUE(emu.ok()) << emu.error();
  g_stopFlag = 0;
  DeviceRecord record;
  record.Clear(0);
  IdentifyDevice(&record);
  ASSERT_EQ(record.chipCode, c.chipCode);
  record.partitionBound1 = 0xFFFF;

  DeviceParamRecord* params = ParamRecordForChip(record.chipCode);
  DeviceParamRecord saved = *params;
  std::memset(params, 0, sizeof *params);
  test::Tree tree{{"readme.txt", "hello"}, {"Long Folder Name/data file.bin", std::string(200000, 'd')}};
  std::string source = tmp.File("source");
  test::WriteTree(source, tree);
  params->Pub1Option = '1';
  SetFieldText(params->Pub1Folder, source, ' ');
  std::memcpy(params->VolumeID, "USB DISK   ", 11);
  params->pub1Bytes = test::TotalBytes(tree);

  FormatFatVolume(2, 0, "USB DISK", record);
  ASSERT_EQ(record.Errors(), 0u);
  // Identification of a formatted disk reports its first partition's length
  // as capacity: the copy must still reach the end of that partition.
  auto mbr = emu.ReadSectors(0, 0, 1);
  ASSERT_EQ(mbr.size(), 512u);
  uint32_t start, length;
  std::memcpy(&start, &mbr[454], 4);
  std::memcpy(&length, &mbr[458], 4);
  record.capacity = length;
  emu.ClearTrace(0);
  CopyFiles(record);
  EXPECT_EQ(record.Errors(), 0u);
  EXPECT_EQ(record.percent.load(), 100u);
  auto trace = emu.Trace(0);
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const auto& e) { return e.opcode == c.writeOpcode; }));
  *params = saved;

  ASSERT_TRUE(emu.Flush());
  std::string image = emu.ImagePath(0);
  std::string report;
  EXPECT_TRUE(test::FsckClean(image, start, &report)) << report;
  std::string out = tmp.File("out");
  fs::create_directories(out);
  ASSERT_TRUE(test::CopyOut(image, start, out));
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(source)), test::AsMtoolsShows(test::ReadTree(out))),
            "");
  emu.LoadRig("");  // the disk leaves before its backing folder does
}

INSTANTIATE_TEST_SUITE_P(Families, EmulatedCopyTest,
                         ::testing::Values(EmulatedCase{"Vtq1", 0x81, 0x2A}, EmulatedCase{"QD06", 0x16, 0xFD}),
                         [](const auto& info) { return std::string(info.param.controller); });

}  // namespace
}  // namespace trevik
