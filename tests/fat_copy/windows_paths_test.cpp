// A parameter file written on Windows names its sources with '\' and
// relative to the program folder. The pre-check measures them and a whole
// Start copies exactly those sources onto the disk, read back from the
// emulated disk's image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "devlink/device_record.h"
#include "devlink/identify/identify_device.h"
#include "devlink/stop_flag.h"
#include "engine/dispatch/dispatcher.h"
#include "params/device_param_record.h"
#include "params/precheck/start_precheck.h"
#include "shared/platform/program_folder.h"
#include "tests/fat_copy/fat_tools.h"
#include "tests/support/emulator_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Each test starts with the program folder pointed at its temporary folder, so relative sources
// such as .\src resolve there, and with all four global parameter records zeroed. TearDown clears
// the override and zeroes the records again, so no settings reach the next test.
class WindowsPathsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    OverrideProgramFolder(tmp.path());
    g_stopFlag = 0;
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
  }
  void TearDown() override {
    OverrideProgramFolder("");
    for (DeviceParamRecord* p : {&g_param426, &g_param421, &g_param427, &g_paramJQMUFD}) std::memset(p, 0, sizeof *p);
  }

  // One disk of `controller` whose contents live in an image file.
  std::string Rig(const std::string& controller) const {
    // The backing folder lies inside tmp, so the disk's image file goes away with it.
    return "[rig]\nbacking = " + tmp.File("disks") + "\n[port 0]\ncontroller = " + controller +
           "\npreset = large64\n";
  }

  // Identifies the disk, runs the pre-check and a whole Start.
  static void Start(DeviceRecord& record) {
    record.Clear(0);
    IdentifyDevice(&record);
    // The pre-check must return 1; its measurements are the byte counts checked after Start.
    EXPECT_EQ(PreCheckDevice(record), 1) << std::hex << record.Errors();
    RunStartFlow(record);
  }

  test::CapturedOutput output;
  test::TempFolder tmp;
};

TEST_P(WindowsPathsTest, TheFolderThePreCheckMeasuredIsCopied) {
  const test::Tree tree{{"README.TXT", "hello"}, {"DATA/FILE.BIN", std::string(70000, 'd')}};
  test::WriteTree(tmp.File("src"), tree);
  test::EmulatorFixture emu(Rig(GetParam()));
  ASSERT_TRUE(emu.ok()) << emu.error();
  DeviceRecord probe;
  probe.Clear(0);
  IdentifyDevice(&probe);
  // This first identification only learns the chip code, which picks the parameter record to fill
  // before the real Start.
  DeviceParamRecord& p = *ParamRecordForChip(probe.chipCode);
  p.Pub1Option = '1';
  p.Pub1Blk = 0xFFFF;
  p.FileSystem = '0';
  // A Windows-style path with '\', relative to the program folder and padded with '\0'.
  SetFieldText(p.Pub1Folder, ".\\src", '\0');

  DeviceRecord record;
  Start(record);
  // Only the reserve-exceeded bit is tolerated; any other error bit fails the test.
  EXPECT_EQ(record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << record.Errors();
  // The expected total is 5 + 70,000 = 70,005 bytes.
  EXPECT_EQ(uint64_t{p.pub1Bytes}, test::TotalBytes(tree));

  ASSERT_TRUE(emu.Flush());
  const auto mbr = emu.ReadSectors(0, 0, 1);
  ASSERT_EQ(mbr.size(), 512u);
  uint32_t start = 0;
  // The first partition entry starts at byte 446 of the MBR, and its start sector sits at offset 8
  // within that entry.
  std::memcpy(&start, &mbr[454], 4);
  const std::string out = tmp.File("out");
  fs::create_directories(out);
  ASSERT_TRUE(test::CopyOut(emu.ImagePath(0), start, out));
  EXPECT_EQ(test::TreeDifference(test::AsMtoolsShows(test::ReadTree(tmp.File("src"))),
                                 test::AsMtoolsShows(test::ReadTree(out))),
            "");
  emu.LoadRig("");  // the disk leaves before its backing folder does
}

INSTANTIATE_TEST_SUITE_P(Families, WindowsPathsTest, ::testing::Values("Vtq1", "QD03", "QD21", "QD71"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowsPathsTest, TheImageThePreCheckMeasuredIsWritten) {
  std::string image(300 * 512, '\0');
  // 31 × 512 is a multiple of 256, so without i / 512 every sector would repeat the first; the
  // quotient makes each sector differ.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + i / 512);
  fs::create_directories(tmp.File("cd"));
  std::ofstream(tmp.File("cd/disk.iso"), std::ios::binary).write(image.data(), std::streamsize(image.size()));
  test::EmulatorFixture emu(Rig("QD03"));
  ASSERT_TRUE(emu.ok()) << emu.error();
  DeviceParamRecord& p = g_param421;
  p.Pub1Option = '1';
  p.Pub1Blk = 20;
  p.FileSystem = '0';
  p.AutorunOption = '1';
  p.CDFSOnly = '1';
  SetFieldText(p.ISOFile, ".\\cd\\disk.iso", '\0');

  DeviceRecord record;
  Start(record);
  EXPECT_EQ(record.Errors() & ~DEVERR_RESERVE_EXCEEDED, 0u) << std::hex << record.Errors();
  EXPECT_EQ(uint64_t{p.isoFileBytes}, image.size());
  // The image goes to the first sector after partition bound 1, counted in blocks of blockStride
  // sectors; all 300 sectors there must equal the file.
  const uint32_t first = uint32_t{record.partitionBound1} * record.blockStride;
  ASSERT_GT(first, 0u);
  const auto written = emu.ReadSectors(0, first, 300);
  EXPECT_TRUE(written == std::vector<uint8_t>(image.begin(), image.end()));
  emu.LoadRig("");
}

}  // namespace
}  // namespace trevik
